#!/usr/bin/env bash
# The suite's main job on simulated instruments.
#
# Builds the suite (installing what is missing) and runs what exists so far:
# today that is the platform layer's self-check through aclopen on a scratch
# lock file. It grows into a whole XBT drop and a transmission as the servers
# and the device simulators arrive.
set -euo pipefail

case "${1:-}" in
  -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"
"$top/scripts/setup.sh" "$build"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
lock="$work/Oxar/OxarXBT/Sondrel.lck"
mkdir -p "$(dirname "$lock")"
: > "$lock"
chmod 600 "$lock"
"$build/bin/aclopen" "$lock"
echo "aclopen opened $lock: mode $(stat -c %a "$lock")"
