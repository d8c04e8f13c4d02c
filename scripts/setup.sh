#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian 12, when missing,
# then configures and builds it. Quiet when nothing is missing.
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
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
if ! out="$(ninja -C "$build" -j "$jobs" 2>&1)"; then
  printf '%s\n' "$out" >&2
  exit 1
fi
# Show warnings; stay quiet otherwise.
printf '%s\n' "$out" | grep -E -A3 'warning:' || true
