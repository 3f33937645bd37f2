#!/usr/bin/env bash
# Set-up, then every check, each once; the command the README gives and CI runs.
#  1. Formatting: every C++ file git tracks, as clang-format writes it.
#  2. The tree built with clang, warnings as errors and the thread-safety analysis on; every test.
#  3. The tree built with gcc, warnings as errors, instrumented with AddressSanitizer and UBSan,
#     which catch a read or write past a buffer that a plain run passes over; every test.
#  4. The test programs that run threads, built with ThreadSanitizer; their quick tests.
#  5. Each fuzz target for 30 s from its seeds.
# Each test's time limit is the TIMEOUT that cmake/Quill.cmake sets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"

(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

"$root/scripts/build.sh" --clang
(cd "$root/build-clang" && ctest --output-on-failure -j "$jobs")

"$root/scripts/build.sh" --sanitize
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs")

# TSan's reports end the test with an error. store_server_tests builds storehub, in the same
# tree, for its black-box tests: races inside the program end those tests too.
threaded=(common_tests platform_tests filebridge_core_tests logviewer_model_tests store_server_tests)
"$root/scripts/build.sh" --thread-sanitize "${threaded[@]}"
(cd "$root/build-tsan" && ctest --output-on-failure -j "$jobs" -LE 'long|postgres' -E '_NOT_BUILT$')

# -timeout: one input taking seconds is a finding (every parse must be linear in its input).
# Crashing, slow and timed-out inputs are kept in build-fuzz/artifacts/, never in the tree.
targets=()
for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
"$root/scripts/build.sh" --fuzz "${targets[@]}"
mkdir -p "$root/build-fuzz/artifacts"
corpora=$(mktemp -d)
trap 'rm -rf "$corpora"' EXIT
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} sh -c \
  'mkdir -p "$1/$2" && "$3/build-fuzz/fuzz/$2" -max_total_time=30 -timeout=10 -print_final_stats=0 \
     -artifact_prefix="$3/build-fuzz/artifacts/$2-" \
     "$1/$2" "$3/fuzz/corpus/$2" 2>"$1/$2.log" || { cat "$1/$2.log"; exit 255; }' \
  sh "$corpora" {} "$root"
