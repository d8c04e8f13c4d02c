#!/usr/bin/env bash
# The suite's main job on simulated instruments: one XBT drop, from the
# launch to the Iridium gateway.
#
# Builds what the job needs (installing what is missing), starts a simulated
# Pelio recorder and a simulated Iridium SBD modem (devsim), the recorder
# server sondrel and the transmitter server corvane on them, headless, and
# runs the client xbtdrop through a drop: hardware query, configure, preload
# checks, probe insertion, prelaunch checks, launch and every data line. The
# profile goes to ./profiles/ (CSV with its metadata header; --format both
# adds the netCDF file). Then xbtdrop makes the profile's WMO FM 63 BATHY
# report (JJVV) and sends it ashore through corvane and the simulated modem
# (xbtdrop --send iridium); the script shows the message as it arrived in
# the simulated gateway's folder and decodes it back with xbtreport.
# Everything runs in a private scratch world (its own settings, serial
# device map, lock files, named mutexes and documents folder), so an
# installed suite, real recorders and real transmitters are never touched.
#
#   scripts/run-simulated.sh [xbtdrop options]
#
# Without options: a DEEPBLUE probe to 760 m at a real recorder's pace of 10
# data lines a second (about two minutes), launched at 35 S 152 E from the
# ship SIMXBT (a report needs a position and a call sign). Options go to
# xbtdrop, e.g. "--probe T5 --depth 200 --position 12.5,-40 --ship ABCD"
# (see build/bin/xbtdrop --help). SIM_RATE=N makes the simulated recorder
# send N lines a second (SIM_RATE=50: five times faster; depths and sample
# times stay those of a real drop). OXAR_TARGETS names what to build (by
# default only this job's programs); BUILD_DIR=DIR builds in DIR instead of
# ./build. The gateway folder is kept under /tmp.
set -euo pipefail

case "${1:-}" in
  -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# The recorder server loads the recorder interface library (ostrel, with
# grellin and grellan) and the simulators' and corvane's serial layer mesorb
# at run time: they are named too.
OXAR_TARGETS="${OXAR_TARGETS:-sondrel ostrel grellin grellan mesorb devsim xbtdrop corvane xbtreport_program}" \
  "$top/scripts/setup.sh" "$build"

# shellcheck source=scripts/scratchworld.sh
. "$top/scripts/scratchworld.sh"
make_world simulated
unset OXAR_TIME_SCALE                       # the drop runs at real time
mkdir -p "$work/documents"
export XDG_DOCUMENTS_DIR="$work/documents"  # corvane's documents
gateway="$(mktemp -d "${TMPDIR:-/tmp}/oxar-gateway.XXXXXX")"

recorder_pid=""
modem_pid=""
sondrel_pid=""
corvane_pid=""
stop() {
  stop_processes "$sondrel_pid" "$corvane_pid" "$recorder_pid" "$modem_pid"
  sondrel_pid=""
  corvane_pid=""
  recorder_pid=""
  modem_pid=""
}

start_sim recorder "Pelio recorder" --model pelio --rate "${SIM_RATE:-10}"
recorder_pid=$sim_pid
echo "Simulated Pelio recorder on $(sim_field recorder port)"
start_sim iridium "Iridium modem" --gateway "$gateway"
modem_pid=$sim_pid
echo "Simulated Iridium modem on $(sim_field iridium port), gateway folder $gateway"

start_server sondrel 58295
sondrel_pid=$server_pid
sondrel_port=$server_port
echo "sondrel serving on port $sondrel_port"
start_server corvane 58296
corvane_pid=$server_pid
corvane_port=$server_port
echo "corvane serving on port $corvane_port"
echo

# A report needs the launch position and the ship's call sign: the job's
# own unless the options give them.
given=" $* "
defaults=()
case "$given" in *" --position "*|*" --position="*) ;; *) defaults+=(--position "-35.0,152.0") ;; esac
case "$given" in *" --ship "*|*" --ship="*) ;; *) defaults+=(--ship SIMXBT) ;; esac

mkdir -p "$top/profiles"
status=0
"$build/bin/xbtdrop" --port "$sondrel_port" --output "$top/profiles" --send iridium \
  --corvane "127.0.0.1:$corvane_port" "${defaults[@]}" "$@" | tee -i "$work/xbtdrop.out" || status=${PIPESTATUS[0]}

# The file the drop gave: its metadata, its columns and its first rows.
profile=$(sed -n 's/^Profile \(so far .*\)\{0,1\}written to \(.*\.csv\)$/\2/p' "$work/xbtdrop.out" | tail -n 1)
if [ -n "$profile" ] && [ -f "$profile" ]; then
  echo
  echo "--- $profile: its header and the first 3 of $(($(grep -vc '^#' "$profile") - 1)) rows"
  awk '/^#/ { print; next } { print; if (++rows == 4) exit }' "$profile"
fi

# What reached the gateway: each message as it arrived, and read back.
messages=("$gateway"/mo/*.sbd)
if [ -e "${messages[0]}" ]; then
  for m in "${messages[@]}"; do
    echo
    echo "--- the message as it arrived at the gateway: $m ($(wc -c < "$m") bytes)"
    cat "$m"
    echo "--- decoded with: xbtreport decode $m"
    "$build/bin/xbtreport" decode "$m" || status=1
  done
fi

echo
if [ "$status" -eq 1 ]; then
  show "sondrel log" "$work/sondrel.log"
  if [ -s "$work/sondrel.err" ]; then show "sondrel errors" "$work/sondrel.err"; fi
  show "corvane log" "$work/corvane.log"
fi
case "$status" in
  0) echo "The drop went from the launch to the gateway. Kept for a look: $gateway" ;;
  3) echo "The profile is saved; its report waits in $top/profiles/outbox (xbtdrop --send-outbox sends it)." ;;
esac
echo "Stopping the servers and the simulators."
stop
exit "$status"
