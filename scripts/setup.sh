#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian 12, when missing,
# then configures and builds it. Quiet when nothing is missing or to build.
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
# The build shows its progress: ninja's status line on a terminal, else a
# line per tenth of the work; warnings and errors are always shown.
# OXAR_TARGETS="sondrel xbtdrop devsim" builds only those targets (and what
# they need) instead of everything.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
shift || true

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev libgmock-dev
          libnetcdf-dev netcdf-bin libgps-dev gpsd gpsd-clients qt6-svg-dev)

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
# ninja's status lines "[done/total] what" become, on a terminal, one line
# rewritten in place (cleared at the end), otherwise a line per tenth of the
# work. Whatever else ninja or the compiler prints (warnings, errors, the
# failed command) passes through; cmake's own re-run chatter does not.
tty=0 width=80
if [ -t 1 ]; then tty=1; width="$(tput cols 2>/dev/null || echo 80)"; fi
NINJA_STATUS="[%f/%t] " ninja -C "$build" -j "$jobs" "${targets[@]}" 2>&1 | awk -v tty="$tty" -v width="$width" '
  function clear() { if (shown_line) { printf "\r\033[K"; shown_line = 0 } }
  /^ninja: (Entering directory|no work to do)/ || /^-- / { next }
  match($0, /^\[[0-9]+\/[0-9]+\] /) {
    split(substr($0, 2, RLENGTH - 3), n, "/")
    if (substr($0, RLENGTH + 1) ~ /^Re-(checking globbed|running CMake)/) next
    if (n[1] + 0 < done) tenth_shown = 0   # a second ninja run after cmake regenerated
    done = n[1] + 0
    if (tty) {
      printf "\r\033[K%s", substr($0, 1, width - 1); shown_line = 1
    } else {
      tenth = int(n[1] * 10 / n[2])
      if (tenth > tenth_shown) { tenth_shown = tenth; printf "build: %d%% (%d of %d steps)\n", tenth * 10, n[1], n[2] }
    }
    fflush(); next
  }
  { clear(); print; fflush() }
  END { clear() }'
