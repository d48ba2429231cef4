#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DLUMISK_BENCH=OFF -DLUMISK_TESTS=OFF
exec build/release/lumisk
