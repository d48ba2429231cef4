#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: the format check,
# a normal build with warnings as errors, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build for the queue and
# thread tests, short fuzzing runs, and the Windows program with its tests
# under wine. Every ctest run sits in a network namespace of its own, and
# tests that touch the network make one more each, so nothing can leave the
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
run_ctest() {
  local preset=$1
  shift
  # shellcheck disable=SC2086 # the prefix is a command and its words
  tools/netns-run.sh ${CTEST_PREFIX:-} ctest --preset "$preset" -j "$jobs" "$@"
}

echo "== format"
bash tools/check-format.sh

echo "== normal build"
bash tools/build.sh ci
run_ctest ci

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash tools/build.sh asan
run_ctest asan

echo "== ThreadSanitizer build (queue and thread tests)"
bash tools/build.sh tsan
# ThreadSanitizer needs the address space without randomisation on newer kernels.
CTEST_PREFIX="setarch $(uname -m) -R" run_ctest tsan

echo "== fuzzing (${fuzz_seconds} s per target)"
bash tools/build.sh fuzz
bash tools/fuzz.sh build/fuzz "$fuzz_seconds"

echo "== Windows x64 build (mingw-w64), tested under wine"
# The libraries come from Debian's source packages, built once per machine
# and kept outside the tree; the window tests drive lumisk.exe with the
# normal build's window_wine_test.
LUMISK_WINDOWS_DEPS=$(bash tools/windows-deps.sh)
export LUMISK_WINDOWS_DEPS
# Afresh: the libraries' prefix may have changed since the last run.
cmake --preset windows --fresh >/dev/null
cmake --build --preset windows -j "$jobs"
run_ctest windows
