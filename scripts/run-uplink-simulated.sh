#!/usr/bin/env bash
# A record sent ashore through each transmitter, on simulated instruments.
#
# Builds the suite (installing what is missing), starts a simulated Iridium
# SBD modem and a simulated ARGOS WildCat PTT (devsim) and the transmitter
# server corvane, headless, on them. The client uplink then sends one record
# through the Iridium modem, printing corvane's reports as they come, and the
# messages that reached the simulated gateway are shown in hex; then corvane
# is set up for ARGOS and the same record goes through the WildCat, whose
# accepted frames are shown. Everything runs in a private scratch world (its
# own settings, serial device map, lock files, named mutexes and documents
# folder), so an installed suite and real transmitters are never touched.
#
#   scripts/run-uplink-simulated.sh [--position TEXT] [FILE]
#
# Without FILE the record is a short XBT summary the script writes. Only the
# first 116 bytes of a record go out through ARGOS (four messages of 29).
# --position (at most 10 characters, such as "60 00.000N"; default
# "45 00.000S") goes with the record; its latitude sets the ARGOS duration.
# An ARGOS record is transmitted for hours at real time, so everything runs
# on the suite's time scale, OXAR_TIME_SCALE=0.05 (twenty times faster), with
# the transmit period at 10 %: at 45 degrees the ARGOS part takes about 45 s,
# its slots 3 s apart. OXAR_TIME_SCALE=1 runs at real time (about 14 minutes
# for ARGOS). The gateway folder and the WildCat's frame record are kept in
# a folder under /tmp, named at the end. BUILD_DIR=DIR builds in DIR instead
# of ./build; OXAR_TARGETS names what to build (by default this job's programs).
set -euo pipefail

usage() { sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; }
position=""
file=""
while (($#)); do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --position) [ $# -ge 2 ] || { echo "run-uplink-simulated: --position needs a value" >&2; exit 2; }
                position="$2"; shift 2 ;;
    --position=*) position="${1#--position=}"; shift ;;
    -*) echo "run-uplink-simulated: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) [ -z "$file" ] || { echo "run-uplink-simulated: one file at most (see --help)" >&2; exit 2; }
       file="$1"; shift ;;
  esac
done
if [ -n "$position" ] && ! [[ "$position" =~ ^[[:print:]]{1,10}$ ]]; then
  echo "run-uplink-simulated: --position takes 1 to 10 printable characters, such as \"60 00.000N\"" >&2
  exit 2
fi
if [ -n "$file" ]; then
  if [ ! -f "$file" ] || [ ! -r "$file" ]; then echo "run-uplink-simulated: cannot read $file" >&2; exit 2; fi
  file="$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"
fi

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
OXAR_TARGETS="${OXAR_TARGETS:-corvane uplink devsim mesorb}" "$top/scripts/setup.sh" "$build"

# shellcheck source=scripts/scratchworld.sh
. "$top/scripts/scratchworld.sh"
make_world uplink-simulated
kept="$(mktemp -d "${TMPDIR:-/tmp}/oxar-uplink-out.XXXXXX")"
mkdir -p "$work/config/OXAR" "$work/documents"
export XDG_DOCUMENTS_DIR="$work/documents"
export OXAR_TIME_SCALE="${OXAR_TIME_SCALE:-0.05}"
# The shortest ARGOS transmit period, 10 % of the longest.
printf '[Software]\nOXAR\\OxarXBT\\Corvane\\transmitperiod=dword:0000000a\n' > "$work/config/OXAR/OxarXBT.conf"

iridium_pid=""
wildcat_pid=""
corvane_pid=""
stop() {
  stop_processes "$corvane_pid" "$wildcat_pid" "$iridium_pid"
  corvane_pid=""
  wildcat_pid=""
  iridium_pid=""
}

# A hex view of the file $1: its first 128 bytes.
hexview() {
  od -A d -t x1z -v -N 128 "$1" | sed '$d'
  local n
  n=$(wc -c < "$1")
  if [ "$n" -gt 128 ]; then echo "... ($n bytes in all)"; fi
}

# The record: the file given, or a short XBT summary.
if [ -z "$file" ]; then
  file="$kept/xbt-summary.txt"
  printf 'XBT %s DEEPBLUE 760m SST 24.5C MLD 45m T200 12.3C T760 4.6C\n' \
    "$(date -u +%Y-%m-%dT%H:%MZ)" > "$file"
fi
size=$(wc -c < "$file")
position_args=()
if [ -n "$position" ]; then position_args=(--position "$position"); fi

start_sim iridium "Iridium modem" --gateway "$kept/gateway"
iridium_pid=$sim_pid
start_sim wildcat "WildCat PTT" --frames "$kept/wildcat-frames.txt"
wildcat_pid=$sim_pid
echo "Simulated Iridium modem on $(sim_field iridium port), gateway folder $kept/gateway"
echo "Simulated WildCat PTT on $(sim_field wildcat port)"

start_server corvane 58296
corvane_pid=$server_pid
port=$server_port
echo "corvane serving on port $port; time scale $OXAR_TIME_SCALE$(awk -v s="$OXAR_TIME_SCALE" 'BEGIN { if (s > 0 && s < 1) printf " (every delay %g times shorter)", 1 / s }')"

echo
echo "--- the record: $file ($size bytes)"
hexview "$file"

# Runs uplink with the options $@, its output shown as it comes; on a failure
# the end of corvane's log follows.
send() {
  local status=0
  "$build/bin/uplink" --port "$port" "${position_args[@]}" "$@" "$file" || status=$?
  if [ "$status" -eq 1 ]; then
    show "corvane log" "$work/corvane.log"
    if [ -s "$work/corvane.err" ]; then show "corvane errors" "$work/corvane.err"; fi
  fi
  return "$status"
}

echo
echo "=== Iridium SBD: uplink --kind iridium"
status=0
send --kind iridium || status=$?
if [ "$status" -eq 0 ]; then
  echo "(\"AT+SBDRB = FAIL\" only says that no message was waiting at the gateway for the ship.)"
  echo
  echo "--- what reached the gateway ($kept/gateway/mo/, one file per SBD message):"
  for f in "$kept"/gateway/mo/*.sbd; do
    [ -e "$f" ] || { echo "(nothing)"; break; }
    read -r s0 s1 part parts _ < <(od -A n -t u1 -N 5 "$f")
    n=$(wc -c < "$f")
    echo "$(basename "$f"): $n bytes, a 5-byte header (sequence $((s0 + 256 * s1)), part $part of $parts), then the record's bytes $(((part - 1) * 335)) to $(((part - 1) * 335 + n - 6))"
    hexview "$f"
  done
fi

if [ "$status" -eq 0 ]; then
  echo
  # The transmit duration corvane computes: (2 cos L + 1) hours at latitude
  # L, times the period.
  duration=$(awk -v p="${position:-45 00.000S}" -v s="$OXAR_TIME_SCALE" 'BEGIN {
      l = 45
      if (match(p, /^ *[-+NnSs]? *[0-9]+/)) { t = substr(p, 1, RLENGTH); gsub(/[^0-9]/, "", t); l = t + 0 }
      ms = int((2 * cos(l * 3.14159265358979 / 180) + 1) * 3600000)
      t = int(ms * 0.10) * s / 1000
      if (t >= 120) printf "%d minutes", t / 60 + 0.5; else printf "%d s", t }')
  echo "=== ARGOS: uplink --kind argos (the record is transmitted for about $duration; a report at every slot)"
  if [ "$size" -gt 116 ]; then echo "(only the first 116 of its $size bytes go out through ARGOS)"; fi
  send --kind argos || status=$?
  if [ "$status" -eq 0 ]; then
    # corvane ends a transmission with a stop marker at the WildCat's next
    # slot, which comes one slot interval (60 s of suite time) after the stop.
    tenths=$(awk -v s="$OXAR_TIME_SCALE" 'BEGIN { printf "%d", 1200 * s + 50 }')
    wait_for 'grep -qs "frame stop-marker" "$kept/wildcat-frames.txt"' "$tenths" "$corvane_pid" || true
    echo
    echo "--- what the WildCat received ($kept/wildcat-frames.txt), with the 29 data bytes of each message:"
    while read -r time what rest; do
      case "$what $rest" in
        "frame single "*" accepted payload="*)
          hex="${rest##*payload=}"
          text=$(printf '%b' "$(printf '%s' "${hex:6}" | sed 's/\(..\)/\\x\1/g')" | tr -d '\000' | tr -c '[:print:]' '.')
          echo "$time frame ${rest%% payload=*}  \"$text\"" ;;
        "frame "*|"command "*) echo "$time $what ${rest%% payload=*}" ;;
        "slot "*"(closing)") echo "$time $what $rest" ;;
      esac
    done < "$kept/wildcat-frames.txt"
  fi
fi

echo
if [ "$status" -eq 0 ]; then
  echo "The record went out through both transmitters. Kept for a look: $kept"
else
  echo "Kept for a look: $kept"
fi
echo "Stopping corvane and the simulators."
stop
exit "$status"
