#!/usr/bin/env bash
# Configures and builds the tree: into build/, or with --sanitize into build-asan/ instrumented
# with AddressSanitizer and UndefinedBehaviorSanitizer. Further arguments go to the build tool.
# Configuring each time is cheap and picks up folders added since the last run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
options=()
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build="$root/build-asan"
  options=(-DQUILL_SANITIZE=ON)
fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" "$@"
