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
# (A shell loop: awk would read ninja's output in blocks, late.)
show_progress() {
  local tty=0 width=80 line status done=0 total tenth shown=0 drawn=0
  if [ -t 1 ]; then tty=1; width="$(tput cols 2>/dev/null || echo 80)"; fi
  while IFS= read -r line; do
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]]; then
      status="${BASH_REMATCH[3]}"
      [[ "$status" == Re-checking\ globbed* || "$status" == Re-running\ CMake* ]] && continue
      # A second ninja run after cmake regenerated counts from the start again.
      if ((BASH_REMATCH[1] < done)); then shown=0; fi
      done="${BASH_REMATCH[1]}" total="${BASH_REMATCH[2]}"
      if ((tty)); then
        printf '\r\033[K%s' "${line:0:width-1}"; drawn=1
      else
        tenth=$((done * 10 / total))
        if ((tenth > shown)); then shown=$tenth; echo "build: $((tenth * 10))% ($done of $total steps)"; fi
      fi
      continue
    fi
    [[ "$line" == "ninja: Entering directory"* || "$line" == "ninja: no work to do"* || "$line" == "-- "* ]] && continue
    if ((drawn)); then printf '\r\033[K'; drawn=0; fi
    printf '%s\n' "$line"
  done
  if ((drawn)); then printf '\r\033[K'; fi
}
NINJA_STATUS="[%f/%t] " ninja -C "$build" -j "$jobs" "${targets[@]}" 2>&1 | show_progress
