#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: a normal build with
# warnings as errors, an AddressSanitizer + UndefinedBehaviorSanitizer build, a
# ThreadSanitizer build for the queue and thread tests, and short fuzzing runs.
# Needs root: tests that touch the network run in network namespaces of their
# own, and the whole run sits in one more, so nothing can leave the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
run_ctest() {
  local dir=$1
  shift
  # shellcheck disable=SC2086 # the prefix is a command and its words
  tools/netns-run.sh ${CTEST_PREFIX:-} ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error "$@"
}

echo "== normal build"
bash tools/build.sh build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMISK_WERROR=ON
run_ctest build/ci

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash tools/build.sh build/ci-asan -DCMAKE_BUILD_TYPE=Debug -DLUMISK_SANITIZE=address -DLUMISK_WERROR=ON -DLUMISK_BENCH=OFF
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_ctest build/ci-asan

echo "== ThreadSanitizer build (queue and thread tests)"
bash tools/build.sh build/ci-tsan -DCMAKE_BUILD_TYPE=Debug -DLUMISK_SANITIZE=thread -DLUMISK_WERROR=ON -DLUMISK_BENCH=OFF
# ThreadSanitizer needs the address space without randomisation on newer kernels.
CTEST_PREFIX="setarch $(uname -m) -R" TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_ctest build/ci-tsan -L threads

echo "== fuzzing (${fuzz_seconds} s per target)"
bash tools/build.sh build/ci-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DLUMISK_FUZZ=ON -DLUMISK_SANITIZE=address -DLUMISK_TESTS=OFF -DLUMISK_BENCH=OFF
bash tools/fuzz.sh build/ci-fuzz "$fuzz_seconds"
