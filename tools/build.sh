#!/usr/bin/env bash
# tools/build.sh DIR [CMAKE OPTIONS...]: configures and builds the tree in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
