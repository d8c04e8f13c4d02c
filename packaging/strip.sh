#!/bin/sh
# The package build's strip (CMAKE_STRIP of scripts/package.sh): as Debian's
# own packages are stripped, also without the compilers' .comment and .note
# sections. Called by CPack with one file.
exec strip --remove-section=.comment --remove-section=.note "$@"
