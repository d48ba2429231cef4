#!/usr/bin/env bash
# bench/http_figures.sh BUILD_DIR [ROUNDS] [FILTER]: runs each benchmark of
# http_bench in a process of its own, ROUNDS times (default 9), interleaved
# (every benchmark once per round, in a shuffled order), so that neither the
# heap state of one benchmark nor a burst of load on a shared machine falls
# on one side alone; then prints per benchmark the median of the rounds with
# the lowest and highest round beside it, in ms of wall time. Runs inside a
# network namespace of its own: nothing but 127.0.0.1 is spoken to.
set -euo pipefail
dir=$1
rounds=${2:-9}
filter=${3:-.}
bench="$dir/bench/http_bench"
[ -x "$bench" ] || { echo "no $bench: configure with -DLUMISK_BENCH=ON" >&2; exit 1; }
if [ -z "${LUMISK_IN_NETNS:-}" ]; then
  export LUMISK_IN_NETNS=1
  exec "$(dirname "$0")/../tools/netns-run.sh" "$0" "$@"
fi
mapfile -t names < <("$bench" --benchmark_list_tests=true --benchmark_filter="$filter")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 1; r <= rounds; r++)); do
  for name in $(printf '%s\n' "${names[@]}" | shuf); do
    # Regex characters in a name stand for themselves.
    pattern="^$(printf '%s' "$name" | sed 's/[][().*+?^$|\\]/\\&/g')\$"
    "$bench" --benchmark_filter="$pattern" --benchmark_min_time=1 --benchmark_min_warmup_time=0.5 --benchmark_format=csv 2>/dev/null |
      awk -F, -v n="\"$name\"" '$1 == n && $9 == "" {
        f = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
        print $3 * f }' >>"$out/${name//\//_}"
  done
done
printf '%-48s %10s %10s %10s  (ms, %s rounds)\n' benchmark median lowest highest "$rounds"
for name in "${names[@]}"; do
  touch "$out/${name//\//_}"
  sort -g "$out/${name//\//_}" | awk -v n="$name" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { printf "%-48s failed\n", n; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%-48s %10.2f %10.2f %10.2f\n", n, m, v[1], v[NR]
    }'
done
