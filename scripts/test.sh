#!/usr/bin/env bash
# Set-up, then every check, each once; the command the README gives and CI runs. Each step says
# its name when it starts and its time when it ends.
#  1. Formatting: every C++ file git tracks, as clang-format writes it.
#  2. storehub as the README's run command builds it, in build/: a plain build, not in unity
#     batches, so a source that leans on another's includes fails here.
#  3. One clang tree, build-check/: warnings as errors with the thread-safety analysis,
#     AddressSanitizer and UBSan (a read or write past a buffer, undefined behaviour), and the
#     coverage libFuzzer needs; every program, test, benchmark and fuzz target.
#  4. Its tests, but for the heavy ones, side by side.
#  5. The heavy tests (load and fault runs, the PostgreSQL programs) one at a time.
#  6. The test programs that run threads, built with ThreadSanitizer into build-tsan/; their
#     quick tests.
#  7. Each fuzz target for 30 s from its seeds.
# Each test's time limit is the TIMEOUT that cmake/Quill.cmake sets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
heavy='long|postgres'
started=$SECONDS

step() {
  local name=$1 start=$SECONDS
  shift
  echo "==> $name"
  "$@"
  echo "==> $name: $((SECONDS - start)) s (all steps: $((SECONDS - started)) s)"
}

formatting() {
  (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
}

run_tests() {
  local tree=$1
  shift
  (cd "$root/$tree" && ctest --output-on-failure "$@")
}

# TSan's reports end the test with an error. store_server_tests builds storehub, in the same
# tree, for its black-box tests: races inside the program end those tests too.
threaded=(common_tests platform_tests filebridge_core_tests logviewer_model_tests store_server_tests)

# -timeout: one input taking seconds is a finding (every parse must be linear in its input). The
# large-input target reads documents of 4 MB: a linear read of one takes up to about 12 s under
# the sanitizers on a busy 2-core machine, a quadratic one hours, so its limit is 60 s. Crashing,
# slow and timed-out inputs are kept in build-check/fuzz-artifacts/, never in the tree.
fuzz_one() {
  local target=$1 corpus=$2 limit=10
  [[ $target == fuzz_store_xml_large ]] && limit=60
  mkdir -p "$corpus/$target"
  "$root/build-check/fuzz/$target" -max_total_time=30 -timeout="$limit" -print_final_stats=0 \
    -artifact_prefix="$root/build-check/fuzz-artifacts/$target-" \
    "$corpus/$target" "$root/fuzz/corpus/$target" 2>"$corpus/$target.log" ||
    { cat "$corpus/$target.log"; return 1; }
}

fuzz_targets() {
  local targets=() corpus status=0
  for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
  corpus=$(mktemp -d)
  mkdir -p "$root/build-check/fuzz-artifacts"
  export root
  export -f fuzz_one
  printf '%s\n' "${targets[@]}" |
    xargs -P "$cores" -I{} bash -c 'fuzz_one "$@"' _ {} "$corpus" || status=$?
  rm -rf "$corpus"
  return "$status"
}

step "set-up" "$root/scripts/setup.sh"
step "formatting" formatting
step "build: storehub as the run command builds it" "$root/scripts/build.sh" storehub
step "build: clang, sanitizers, fuzz targets" "$root/scripts/build.sh" --check
step "tests" run_tests build-check -j "$cores" -LE "$heavy"
step "heavy tests, one at a time" run_tests build-check -L "$heavy"
step "build: ThreadSanitizer" "$root/scripts/build.sh" --thread-sanitize "${threaded[@]}"
step "tests under ThreadSanitizer" run_tests build-tsan -j "$cores" -LE "$heavy" -E '_NOT_BUILT$'
step "fuzz targets" fuzz_targets
