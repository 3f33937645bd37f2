#!/usr/bin/env bash
# Configures and builds the tree into build/. Extra arguments go to the build tool. Configuring
# each time is cheap and picks up folders added since the last run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" "$@"
