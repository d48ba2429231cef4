#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the tree is not as clang-format
# (with the repository's .clang-format) would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Run clang-format -i on the files above." >&2
  exit 1
fi
