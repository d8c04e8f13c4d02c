#!/bin/sh
# The screenshot of xbtview watching a drop: a drop coming in through sondrel
# (run by xbtdrop on the simulated Pelio) beside the drop before it, under a
# virtual X server (Debian package xvfb), written as a PNG file into the
# folder given (default xbtview-screenshots).
#
#   xbtview/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR (default build) must hold bin/xbtview_shots and the programs it
# runs: ninja -C BUILD_DIR xbtview_shots
set -eu
build=${1:-build}
out=${2:-xbtview-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
XBTVIEW_SHOTS_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x800x24" "$build/bin/xbtview_shots"
ls -l "$out"
