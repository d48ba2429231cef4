#!/usr/bin/env bash
# tools/build.sh PRESET: configures and builds the tree with a preset of
# CMakePresets.json, in build/PRESET.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset "$1" >/dev/null
cmake --build --preset "$1" -j "$(nproc)"
