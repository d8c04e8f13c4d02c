#!/usr/bin/env bash
# The suite's main job on simulated instruments: one whole XBT drop.
#
# Builds the suite (installing what is missing), starts a simulated Pelio
# recorder (devsim) and the recorder server sondrel on it, and runs the
# client xbtdrop through a drop: hardware query, configure, preload checks,
# probe insertion, prelaunch checks, launch and every data line. The profile
# goes to ./profiles/ (CSV with its metadata header; --format both adds the
# netCDF file), and its header and first rows are shown at the end.
# Everything runs in a private scratch world (its own settings, serial
# device map, lock files and named mutexes), so an installed suite and real
# recorders are never touched.
#
#   scripts/run-simulated.sh [xbtdrop options]
#
# Without options: a DEEPBLUE probe to 760 m at a real recorder's pace of 10
# data lines a second (about two minutes). Options go to xbtdrop, e.g.
# "--probe T5 --depth 200" (see build/bin/xbtdrop --help). SIM_RATE=N makes
# the simulated recorder send N lines a second (SIM_RATE=50: five times
# faster; depths and sample times stay those of a real drop).
set -euo pipefail

case "${1:-}" in
  -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"
"$top/scripts/setup.sh" "$build"

# shellcheck source=scripts/scratchworld.sh
. "$top/scripts/scratchworld.sh"
make_world simulated
unset OXAR_TIME_SCALE                       # the drop runs at real time
lock="$work/common/Oxar/OxarXBT/Sondrel.lck"

devsim_pid=""
sondrel_pid=""
stop() {
  stop_processes "$sondrel_pid" "$devsim_pid"
  sondrel_pid=""
  devsim_pid=""
}

# The simulated recorder. Its own session keeps a Ctrl-C meant for the drop
# away from it; it ends with this script all the same.
setsid "$build/bin/devsim" recorder --model pelio --no-stdin --rate "${SIM_RATE:-10}" \
  > "$work/devsim.out" 2> "$work/devsim.err" &
devsim_pid=$!
if ! wait_for 'grep -q "^devsim recorder ready" "$work/devsim.out"' 200 "$devsim_pid"; then
  echo "run-simulated: the simulated recorder did not start" >&2
  show "devsim" "$work/devsim.err"
  exit 1
fi
echo "Simulated Pelio recorder: $(sed -n 's/^devsim recorder ready //p' "$work/devsim.out")"

# sondrel on its own port when that is free, else on the first free one
# from 58300 (58296 is the transmitter server's, 58297 a network recorder's).
port=58295
while ! port_free "$port"; do
  if [ "$port" -lt 58300 ]; then port=58300; else port=$((port + 1)); fi
  if [ "$port" -gt 58395 ]; then echo "run-simulated: no free port from 58295 to 58395" >&2; exit 1; fi
done
setsid "$build/bin/sondrel" --headless --port "$port" > "$work/sondrel.log" 2> "$work/sondrel.err" &
sondrel_pid=$!
# The lock file appears when the server listens (or found its port taken,
# when it ends at once).
if ! wait_for '[ -e "$lock" ]' 300 "$sondrel_pid" || ! { sleep 0.2; kill -0 "$sondrel_pid" 2>/dev/null; }; then
  echo "run-simulated: sondrel did not start serving on port $port" >&2
  show "sondrel log" "$work/sondrel.log"
  show "sondrel errors" "$work/sondrel.err"
  exit 1
fi
echo "sondrel serving on port $port"
echo

mkdir -p "$top/profiles"
status=0
"$build/bin/xbtdrop" --port "$port" --output "$top/profiles" "$@" | tee -i "$work/xbtdrop.out" || status=${PIPESTATUS[0]}

# The file the drop gave: its metadata, its columns and its first rows.
profile=$(sed -n 's/^Profile \(so far .*\)\{0,1\}written to \(.*\.csv\)$/\2/p' "$work/xbtdrop.out" | tail -n 1)
if [ -n "$profile" ] && [ -f "$profile" ]; then
  echo
  echo "--- $profile: its header and the first 3 of $(($(grep -vc '^#' "$profile") - 1)) rows"
  awk '/^#/ { print; next } { print; if (++rows == 4) exit }' "$profile"
fi

echo
if [ "$status" -eq 1 ]; then
  # What sondrel did, without the data lines.
  grep -v -e 'Message Head "DATA"' "$work/sondrel.log" > "$work/steps.log" || true
  show "sondrel log" "$work/steps.log"
  if [ -s "$work/sondrel.err" ]; then show "sondrel errors" "$work/sondrel.err"; fi
fi
data=$(grep -c 'To Client 0: Message Head "DATA"' "$work/sondrel.log" || true)
echo "sondrel relayed ${data} data lines to its clients; stopping sondrel and the simulated recorder."
stop
exit "$status"
