#!/usr/bin/env bash
# Set-up, build and every test, twice: as built for use, and instrumented with the address and
# undefined-behaviour sanitizers, which catch a read or write past a buffer that a plain run
# passes over. The command the README gives and CI runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

"$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure --timeout 300 -j "$(nproc)")

"$root/scripts/build.sh" --sanitize
(cd "$root/build-asan" && ctest --output-on-failure --timeout 600 -j "$(nproc)")
