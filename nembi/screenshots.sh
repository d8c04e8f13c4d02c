#!/bin/sh
# Screenshots of nembi's modes under a virtual X server (Debian package
# xvfb), written as PNG files into the folder given (default
# nembi-screenshots): the IP wizard at its start and with the recorder's
# settings read, the Functions bench, the P1 Configuration dialog and the
# Drop mode after a whole simulated drop with its plot.
#
#   nembi/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR (default build) must hold bin/nembi_shots, bin/devsim and the
# suite's libraries: ninja -C BUILD_DIR nembi_shots
set -eu
build=${1:-build}
out=${2:-nembi-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
NEMBI_SHOTS_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x800x24" "$build/bin/nembi_shots"
ls -l "$out"
