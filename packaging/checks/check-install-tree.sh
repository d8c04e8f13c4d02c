#!/usr/bin/env bash
# Build check: the suite installed below a scratch prefix has the install
# layout and runs from there.
#   check-install-tree.sh BUILD-DIR
# Installs the build tree (cmake --install, not stripped) into a temporary
# folder, checks where programs, libraries, pages and units went, then starts
# sondrel from the installed bin/ headless in a private scratch world and
# requires the libraries it loads by name (mesorb, ostrel, grellin, grellan)
# to come from the installed lib/oxarxbt, none from the build tree; the
# profile tools resolve libxbtprofile.so there too.
set -euo pipefail
build="$(cd "$1" && pwd)"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$top/scripts/scratchworld.sh"
server=""
stop() { stop_processes "$server"; rm -rf "${prefix:-/nonexistent}"; }
make_world install-tree
prefix="$(mktemp -d)"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix/usr" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install"; }
usr="$prefix/usr"
for p in sondrel corvane xbtdrop uplink colpex nembi aclopen oxarxbt-training-sim; do
  [ -x "$usr/bin/$p" ] || fail "bin/$p missing"
  [ -f "$usr/share/man/man1/$p.1.gz" ] || fail "share/man/man1/$p.1.gz missing"
done
[ ! -e "$usr/bin/devsim" ] || fail "the simulator installed under its build name"
for lib in platform platform_gui mesorb ostrel grellin grellan xbtprofile; do
  [ -f "$usr/lib/oxarxbt/lib$lib.so" ] || fail "lib/oxarxbt/lib$lib.so missing"
done
! ls "$usr"/lib/*.so >/dev/null 2>&1 || fail "libraries directly in lib/: $(ls "$usr"/lib/*.so)"
[ -f "$usr/lib/systemd/system/sondrel.service" ] && [ -f "$usr/lib/systemd/system/corvane.service" ] || fail "units missing"
[ -f "$usr/share/doc/oxarxbt/LICENSE" ] && [ -f "$usr/share/doc/oxarxbt/copyright" ] || fail "licence missing"

env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/sondrel" --headless --port 0 >"$work/sondrel.log" 2>&1 &
server=$!
wait_for "grep -q 'listening on' '$work/sondrel.log'" 300 "$server" || { cat "$work/sondrel.log" >&2; fail "sondrel did not listen"; }
maps="$(cat "/proc/$server/maps")"
for lib in platform mesorb ostrel grellin grellan; do
  grep -q "$usr/lib/oxarxbt/lib$lib.so" <<<"$maps" || fail "lib$lib.so not loaded from the installed lib/oxarxbt"
done
! grep -q "$build/" <<<"$maps" || fail "loaded from the build tree: $(grep -o "$build/[^ ]*" <<<"$maps" | sort -u)"
kill -TERM "$server"
rc=0; wait "$server" || rc=$?
server=""
[ "$rc" -eq 0 ] || { cat "$work/sondrel.log" >&2; fail "sondrel ended with $rc after SIGTERM"; }
# The profile tools find the profile library installed beside the others.
for p in xbtdrop xbtreport; do
  [ -x "$usr/bin/$p" ] || continue
  found="$(ldd "$usr/bin/$p" | awk '/libxbtprofile.so/ {print $3}')"
  [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$usr/lib/oxarxbt/libxbtprofile.so")" ] ||
    fail "$p does not load lib/oxarxbt/libxbtprofile.so: $(ldd "$usr/bin/$p" | grep xbtprofile)"
  env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/$p" --version >/dev/null || fail "$p --version from the installed tree"
done
echo "installed to a scratch prefix; sondrel ran from it with the libraries of lib/oxarxbt"
