#!/usr/bin/env bash
# The idle window's CPU under wine beside the Linux program's (bench/wine_idle.cpp).
#
#   bench/wine_idle.sh [ROUNDS]     (default 5)
# Needs the ci build (build/ci, LUMISK_BENCH=ON) and the windows build
# (build/windows) of this tree, root or a user namespace, Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
for f in build/ci/bench/wine_idle build/ci/lumisk build/windows/lumisk.exe; do
  [ -x "$f" ] || { echo "no $f: build the ci and windows presets first" >&2; exit 1; }
done
exec tools/netns-run.sh build/ci/bench/wine_idle "$PWD/tools/wine-run.sh" "$PWD/build/windows/wine-prefix" \
  "$PWD/build/windows/lumisk.exe" "$PWD/build/ci/lumisk" "$rounds"
