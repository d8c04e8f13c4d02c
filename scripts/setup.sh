#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian 12, when missing,
# then configures and builds it. Quiet when nothing is missing or to build.
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
# The build shows its progress: ninja's own status line on a terminal, else
# a line per tenth of the work; warnings and errors are always shown.
# OXAR_TARGETS="sondrel xbtdrop devsim" builds only those targets (and what
# they need) instead of everything.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
shift || true

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev libgmock-dev
          libnetcdf-dev netcdf-bin libgps-dev gpsd gpsd-clients)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
elif (($#)); then
  cmake -S "$top" -B "$build" "$@" >/dev/null
fi
jobs="$(nproc 2>/dev/null || echo 2)"
read -r -a targets <<<"${OXAR_TARGETS:-}"
if [ -t 1 ]; then
  cd "$build"
  if ninja -n "${targets[@]}" 2>/dev/null | grep -q '^ninja: no work to do'; then exit 0; fi
  exec ninja -j "$jobs" "${targets[@]}"
fi
# Not a terminal: every status line "[done/total] ..." becomes a line per
# tenth of the work; whatever else ninja or the compiler prints (warnings,
# errors, the failed command) passes through.
NINJA_STATUS="[%f/%t] " ninja -C "$build" -j "$jobs" "${targets[@]}" 2>&1 | awk '
  /^ninja: (Entering directory|no work to do)/ { next }
  match($0, /^\[[0-9]+\/[0-9]+\] /) {
    split(substr($0, 2, RLENGTH - 3), n, "/")
    tenth = int(n[1] * 10 / n[2])
    if (tenth > shown) { shown = tenth; printf "build: %d%% (%d of %d steps)\n", tenth * 10, n[1], n[2]; fflush() }
    next
  }
  { print; fflush() }'
