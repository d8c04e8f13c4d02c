#!/usr/bin/env bash
# Builds the suite (installing what is missing) and runs every test.
#   scripts/run-tests.sh              the normal build in ./build
#   scripts/run-tests.sh --sanitize   address and undefined-behaviour sanitizers, in ./build-asan
#   scripts/run-tests.sh --tsan       thread sanitizer, in ./build-tsan
# Extra arguments after "--" go to ctest (for example -R Mesorb).
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"
cmake_args=()
while (($#)); do
  case "$1" in
    --sanitize) build="$top/build-asan"; cmake_args+=(-DOXAR_SANITIZE=ON); shift ;;
    --tsan)
      build="$top/build-tsan"; cmake_args+=(-DOXAR_TSAN=ON)
      export TSAN_OPTIONS="suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}"
      shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

"$top/scripts/setup.sh" "$build" "${cmake_args[@]}"
# Tests share two "cpu" slots (cmake/Oxar.cmake): two at a time, the
# timing-sensitive ones alone, and beside them the two long real-time
# tests, which mostly sleep and hold no slot (hence four jobs).
jobs=4
cd "$build"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": 2}]}]}\n' \
  > "$build/ctest-resources.json"
ctest -j "$jobs" --resource-spec-file "$build/ctest-resources.json" --output-on-failure --timeout 300 "$@"
