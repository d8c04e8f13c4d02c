#!/usr/bin/env bash
# Builds the suite's Debian package: a release build (stripped, no tests) in
# ./build-package-release and the .deb CPack makes from it, checked by
# lintian when it is installed.
#   scripts/package.sh          build the package; prints its path
#   scripts/package.sh --test   then install it on this machine (as root),
#                               run each program's --version from /usr/bin,
#                               start and stop sondrel and corvane headless
#                               as the package's system user, remove and
#                               purge it, checking each step
# The test replaces nothing: it stops when the package is installed already.
# Slow (a whole release build), so it is run by hand, not by CI.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXAR_PACKAGE_BUILD:-$top/build-package-release}"
test=0
while (($#)); do
  case "$1" in
    --test) test=1; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
  # Debian's hardening flags (stack protector, fortify, relro, bindnow).
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -G Ninja -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOXAR_BUILD_TESTS=OFF \
      -DCMAKE_STRIP="$top/packaging/strip.sh" "${launcher[@]}" >/dev/null
fi
"$top/scripts/setup.sh" "$build"
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb="$(ls -t "$build"/oxarxbt_*.deb | head -n 1)"
echo "package: $deb"
if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian -I "$deb" 2>&1 | grep -v 'root privileges' | sed 's/^/  /' || true
else
  echo "lintian is not installed (apt-get install lintian); not checked"
fi
((test)) || exit 0

# --- install, run, remove --------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then echo "--test installs the package: run it as root" >&2; exit 2; fi
if dpkg-query -W -f='${Status}' oxarxbt 2>/dev/null | grep -q "install ok installed"; then
  echo "oxarxbt is installed already; --test leaves it alone" >&2
  exit 2
fi
version="$(sed -n 's/^project(OxarXBT VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...: runs the command, counts and reports it
  local what="$1"; shift
  if "$@" >"$work/check.out" 2>&1; then
    passed=$((passed + 1)); echo "ok    $what"
  else
    failed=$((failed + 1)); echo "FAIL  $what"; sed 's/^/      /' "$work/check.out" | tail -n 15
  fi
}

. "$top/scripts/scratchworld.sh"
server=""
stop() { stop_processes "$server"; }
make_world package
# The servers run as the package's user, which needs its own way into the world.
chmod 755 "$work"

export DEBIAN_FRONTEND=noninteractive
check "installs (apt-get install $(basename "$deb"))" apt-get install -y -q "$deb"
# The world's folders the servers write in belong to the package's user.
chown oxarxbt "$work" "$work/config" "$work/common" 2>/dev/null || true
check "the user oxarxbt is a system user in dialout" \
  bash -c 'id -nG oxarxbt | grep -qw dialout && [ "$(id -u oxarxbt)" -lt 1000 ]'
check "libraries only in /usr/lib/oxarxbt" \
  bash -c 'ls /usr/lib/oxarxbt/libplatform.so* /usr/lib/oxarxbt/libostrel.so* /usr/lib/oxarxbt/libxbtprofile.so* >/dev/null &&
           ! dpkg -L oxarxbt | grep -E "^/usr/lib/[^/]*\.so"'
check "the simulator only as oxarxbt-training-sim" \
  bash -c '[ -x /usr/bin/oxarxbt-training-sim ] && [ ! -e /usr/bin/devsim ]'
check "units and man pages installed" \
  bash -c '[ -f /lib/systemd/system/sondrel.service ] && [ -f /lib/systemd/system/corvane.service ] &&
           man -w sondrel corvane xbtdrop uplink colpex nembi aclopen oxarxbt-training-sim >/dev/null'
check "licence and copyright in /usr/share/doc/oxarxbt" \
  test -f /usr/share/doc/oxarxbt/LICENSE -a -f /usr/share/doc/oxarxbt/copyright

programs=(sondrel corvane xbtdrop uplink colpex nembi aclopen oxarxbt-training-sim)
for optional in xbtview xbtreport; do [ -x /usr/bin/$optional ] && programs+=("$optional"); done
for p in "${programs[@]}"; do
  check "$p --version" bash -c \
    "out=\$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 /usr/bin/$p --version) && echo \"\$out\" && grep -q '$version' <<<\"\$out\""
done

# A server started from /usr/bin as the package's user: it serves, has loaded
# the suite's libraries from /usr/lib/oxarxbt, and ends on SIGTERM with 0;
# sondrel removes its lock file then, corvane keeps it (its own rule).
serve() {  # serve PROGRAM LOCKNAME removed|kept
  local program="$1" lock="$OXAR_COMMON_APPDATA/Oxar/OxarXBT/$2" after="$3" port=58400 rc=0 bad=0
  while ! port_free "$port"; do port=$((port + 1)); done
  # setpriv executes the server itself (runuser would stay its parent).
  setpriv --reuid=oxarxbt --regid=oxarxbt --init-groups -- env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" \
    "/usr/bin/$program" --headless --port "$port" >"$work/$program.log" 2>&1 &
  server=$!
  if ! wait_for "! port_free $port" 100 "$server"; then
    echo "$program did not serve on port $port"; cat "$work/$program.log"; stop; server=""; return 1
  fi
  if ! grep -q '/usr/lib/oxarxbt/libmesorb.so' "/proc/$server/maps"; then
    echo "libmesorb.so not loaded from /usr/lib/oxarxbt"; bad=1
  fi
  if ! wait_for "[ -f '$lock' ]" 100 "$server"; then echo "no lock file while serving"; bad=1; fi
  kill -TERM "$server"
  wait "$server" || rc=$?
  server=""
  cat "$work/$program.log"
  if [ "$rc" -ne 0 ]; then echo "exit code $rc after SIGTERM"; bad=1; fi
  if [ "$after" = removed ] && [ -e "$lock" ]; then echo "lock file left behind"; bad=1; fi
  return "$bad"
}
check "sondrel --headless serves and stops on SIGTERM" serve sondrel Sondrel.lck removed
check "corvane --headless serves and stops on SIGTERM" serve corvane Corvane.lck kept

# A server started as its unit starts it, as far as it can be without systemd
# running: the unit's user, groups, folders (StateDirectory and
# ConfigurationDirectory made as systemd makes them) and environment, its
# ExecStart line (on a free port), NOTIFY_SOCKET and JOURNAL_STREAM. It must
# report READY=1, make its lock file in the state folder, write journal-style
# lines and end with 0 on SIGTERM.
as_unit() {  # as_unit PROGRAM LOCKNAME removed|kept
  local program="$1" unit="/lib/systemd/system/$1.service" after="$3" port=58400 rc=0 bad=0 line
  local lock="/var/lib/oxarxbt/Oxar/OxarXBT/$2" env=() exec_line
  while ! port_free "$port"; do port=$((port + 1)); done
  install -d -o oxarxbt -g oxarxbt -m 755 /var/lib/oxarxbt
  install -d -m 755 /etc/oxarxbt
  while IFS= read -r line; do env+=("${line#Environment=}"); done < <(grep '^Environment=' "$unit")
  exec_line="$(sed -n 's/^ExecStart=//p' "$unit")"
  rm -f "$work/notify"
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM); s.bind(sys.argv[1]); s.settimeout(30)
try:
    while True:
        m = s.recv(4096).decode(); print(m.replace(chr(10), " "), flush=True)
        if "READY=1" in m: break
except socket.timeout: print("no READY=1 within 30 s", flush=True)' "$work/notify" >"$work/notify.out" &
  local listener=$!
  wait_for "[ -S '$work/notify' ]" 50 "$listener" || { echo "no notify socket"; return 1; }
  chmod 777 "$work/notify"
  # The journal's stream is told by the device and inode of standard output.
  : >"$work/$program-unit.log"
  local stream; stream="$(stat -c '%d:%i' "$work/$program-unit.log")"
  # shellcheck disable=SC2086 # the unit's ExecStart is split as systemd splits it
  setpriv --reuid=oxarxbt --regid=oxarxbt --groups=dialout -- env -i PATH=/usr/bin:/bin HOME=/var/lib/oxarxbt "${env[@]}" \
    NOTIFY_SOCKET="$work/notify" JOURNAL_STREAM="$stream" OXAR_IPC_NAMESPACE="$OXAR_IPC_NAMESPACE" \
    $exec_line --port "$port" >>"$work/$program-unit.log" 2>&1 &
  server=$!
  wait "$listener" || true
  cat "$work/notify.out"
  grep -q "READY=1" "$work/notify.out" || { echo "no readiness"; bad=1; }
  if ! wait_for "[ -f '$lock' ]" 100 "$server"; then echo "no lock file in /var/lib/oxarxbt"; bad=1; fi
  kill -TERM "$server" 2>/dev/null
  wait "$server" || rc=$?
  server=""
  cat "$work/$program-unit.log"
  if [ "$rc" -ne 0 ]; then echo "exit code $rc after SIGTERM"; bad=1; fi
  if [ "$after" = removed ] && [ -e "$lock" ]; then echo "lock file left behind"; bad=1; fi
  grep -q '^<[0-7]>' "$work/$program-unit.log" || { echo "no journal priority prefixes"; bad=1; }
  return "$bad"
}
check "sondrel as its unit runs it: ready, lock in /var/lib/oxarxbt, journal lines" as_unit sondrel Sondrel.lck removed
check "corvane as its unit runs it: ready, lock in /var/lib/oxarxbt, journal lines" as_unit corvane Corvane.lck kept

check "units accepted by systemd-analyze verify" \
  systemd-analyze verify --man=no /lib/systemd/system/sondrel.service /lib/systemd/system/corvane.service
check "removes (dpkg -r)" dpkg -r oxarxbt
check "removed: programs and libraries gone, the system user kept" \
  bash -c '[ ! -e /usr/bin/sondrel ] && [ ! -e /usr/lib/oxarxbt ] && getent passwd oxarxbt >/dev/null'
check "purges (dpkg --purge)" dpkg --purge oxarxbt
check "purged: state folder gone, no package files left" \
  bash -c '[ ! -e /var/lib/oxarxbt ] && [ ! -e /usr/share/doc/oxarxbt ] && ! dpkg -s oxarxbt 2>/dev/null'

echo "package test: $passed passed, $failed failed"
((failed == 0))
