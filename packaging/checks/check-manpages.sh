#!/usr/bin/env bash
# Build check: every man page renders without a warning.
#   check-manpages.sh PAGE...
# groff -man -ww -z formats each page for the terminal, throws the output
# away and prints only warnings and errors. Exit 77 (skipped) without groff.
set -euo pipefail
if ! command -v groff >/dev/null; then
  echo "skipped: groff is missing (Debian package groff-base)"
  exit 77
fi
failed=0
for page in "$@"; do
  if ! out="$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 -t "$page" 2>&1)" || [ -n "$out" ]; then
    printf '%s:\n%s\n' "$page" "$out" >&2
    failed=1
  fi
done
((failed == 0)) && echo "rendered without warnings: $#"
exit "$failed"
