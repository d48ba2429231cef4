#!/usr/bin/env bash
# tools/fuzz.sh BUILD_DIR SECONDS: runs every fuzz target of BUILD_DIR for
# SECONDS each, in parallel; fails on the first finding.
set -euo pipefail
dir=$1
seconds=$2
pids=()
names=()
shopt -s nullglob
for target in "$dir"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$dir/fuzz/corpus-$name" "$dir/fuzz/artifacts-$name"
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/fuzz/artifacts-$name/" "$dir/fuzz/corpus-$name" >"$dir/fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
if [ ${#pids[@]} -eq 0 ]; then
  echo "no fuzz targets in $dir/fuzz" >&2
  exit 1
fi
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: no finding ($(grep -Eo 'Done [0-9]+ runs' "$dir/fuzz/${names[$i]}.log" | tail -1))"
  else
    echo "${names[$i]}: FINDING" >&2
    tail -50 "$dir/fuzz/${names[$i]}.log" >&2
    status=1
  fi
done
exit $status
