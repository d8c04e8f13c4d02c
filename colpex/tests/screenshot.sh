#!/bin/sh
# Pictures of colpex under a virtual X display (xvfb-run, Debian package
# xvfb): the main window after a short bench session against corvane on the
# simulated modem, and the set-up dialog.
#
#   colpex/tests/screenshot.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
#
# BUILD_FOLDER defaults to ./build (the target colpex_screenshot and the
# programs corvane, devsim and libmesorb must be built there); the pictures
# go to OUTPUT_FOLDER (default the current folder).
set -eu
build=${1:-build}
out=${2:-.}
mkdir -p "$out"
exec xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$build/bin/colpex_screenshot" "$out"
