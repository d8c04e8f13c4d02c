#!/bin/sh
# Screenshots of corvane's Options dialog and Communciations Port Setup
# dialog (no port open, another port chosen, the modem's port open) under a
# virtual X server (Debian package xvfb), written as PNG files into the
# folder given (default corvane-screenshots).
#
#   corvane/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR (default build) must hold bin/corvane_shots, bin/devsim and the
# suite's libraries: ninja -C BUILD_DIR corvane_shots
set -eu
build=${1:-build}
out=${2:-corvane-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
CORVANE_SHOTS_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x800x24" "$build/bin/corvane_shots"
ls -l "$out"
