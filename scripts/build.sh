#!/usr/bin/env bash
# Configures and builds the tree. Without a mode: into build/, as built for use. The modes CI
# uses, each into a folder of its own:
#   --check            build-check/: clang, warnings as errors, the thread-safety analysis,
#                      AddressSanitizer and UBSan, and libFuzzer's coverage, so that one tree
#                      holds every program, test, benchmark and fuzz target
#   --thread-sanitize  build-tsan/: clang with ThreadSanitizer (build only the threaded tests)
# Both check rather than ship: -O1 with line tables only builds faster and keeps the sanitizers'
# stacks whole; unity batches save most of the parsing.
# Further arguments are targets, or options of the build (-j3, -- -k 0). Configuring each time
# is cheap and picks up folders added since the last run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
options=()
checking=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILL_UNITY=ON
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
case "${1:-}" in
  --check)
    build="$root/build-check"
    options=("${checking[@]}" -DQUILL_WERROR=ON -DQUILL_FUZZ=ON)
    ;;
  --thread-sanitize)
    build="$root/build-tsan"
    options=("${checking[@]}" -DQUILL_TSAN=ON)
    ;;
esac
[[ "${1:-}" == --* ]] && shift
targets=()
tool=()
passthrough=0
for arg in "$@"; do
  previous=""
  ((${#tool[@]})) && previous=${tool[-1]}
  if ((passthrough)) || [[ "$arg" == -* || "$previous" == -j || "$previous" == --parallel ]]; then
    tool+=("$arg")
    [[ "$arg" == -- ]] && passthrough=1
  else
    targets+=("$arg")
  fi
done
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" ${targets[@]+--target "${targets[@]}"} "${tool[@]}"
