#!/usr/bin/env bash
# Build check: systemd-analyze verify accepts the servers' units.
#   check-units.sh UNIT...
# The units name their programs in /usr/bin, which the build machine need not
# have: each is checked from a copy whose ExecStart runs /bin/true, so verify
# judges the unit itself. Exit 77 (skipped) without systemd-analyze.
set -euo pipefail
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is missing (Debian package systemd)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for unit in "$@"; do
  name="$(basename "$unit")"
  sed 's|^ExecStart=/usr/bin/[^ ]*|ExecStart=/bin/true|' "$unit" >"$work/$name"
  grep -q '^ExecStart=/bin/true' "$work/$name" || { echo "$name: no ExecStart=/usr/bin/..." >&2; exit 1; }
done
cd "$work"
if ! out="$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no ./*.service 2>&1)" || [ -n "$out" ]; then
  printf '%s\n' "$out" >&2
  echo "systemd-analyze verify did not accept the units" >&2
  exit 1
fi
echo "verified: $(cd "$work" && ls)"
