#!/usr/bin/env bash
# Whole-program window figures against a minimal Dear ImGui + GLFW + OpenGL 3
# window that presents a frame every 80 ms:
#   - idle CPU of the program (no scan, no check) and of the program with a
#     full event log (600 lines), each as a ratio to the minimal window's;
#   - the time from start to the first presented frame, as a ratio too.
# Every window runs in a network namespace of its own (tools/netns-run.sh) with
# an Xvfb of its own and Mesa's software OpenGL; the three kinds take turns,
# round after round, so that a change in the machine's load touches all alike.
# Figures are medians with their range over the rounds; ratios are taken
# within each round, then summarised.
#
#   bench/window_idle.sh [BUILD_DIR] [ROUNDS]      (default build/ci, 5 rounds)
#   SETTLE=2 MEASURE=10 bench/window_idle.sh ...   seconds of rest, of measuring
# Needs root (namespaces), Xvfb, and the build's minimal_window,
# window_log_lines and window_meter (LUMISK_BENCH=ON, as the ci preset has it).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--one" ]; then
  # Inside the namespace: an X server, then the meter on one program.
  shift
  title=$1 meter=$2
  shift 2
  tmp=$(mktemp -d)
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.err" &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$tmp/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$tmp/display" ]; then
    echo "Xvfb did not start: $(cat "$tmp/xvfb.err")" >&2
    kill "$xvfb" 2>/dev/null || true
    exit 1
  fi
  status=0
  DISPLAY=":$(head -n1 "$tmp/display")" LIBGL_ALWAYS_SOFTWARE=1 \
    "$meter" "$title" "${SETTLE:-2}" "${MEASURE:-10}" "$@" || status=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
  exit $status
fi

build=${1:-build/ci}
rounds=${2:-5}
meter=$build/bench/window_meter
for program in "$meter" "$build/bench/minimal_window" "$build/bench/window_log_lines" "$build/lumisk"; do
  [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is missing (tools/install-deps.sh)" >&2; exit 1; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
measure_one() {
  local kind=$1 title=$2 program=$3 line
  line=$(tools/netns-run.sh bash bench/window_idle.sh --one "$title" "$(realpath "$meter")" \
    "$(realpath "$program")")
  echo "round $round $kind $line"
  echo "$round $kind $line" >>"$results"
}
for round in $(seq "$rounds"); do
  measure_one minimal Minimal "$build/bench/minimal_window"
  measure_one idle Lumisk "$build/lumisk"
  measure_one log600 Lumisk "$build/bench/window_log_lines"
done

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    rnd, kind = int(parts[0]), parts[1]
    rows.setdefault(kind, {})[rnd] = {k: float(v) for k, v in (p.split("=") for p in parts[2:])}

def summary(values):
    return f"{statistics.median(values):8.2f}  [{min(values):.2f} .. {max(values):.2f}]"

print()
print("median [min .. max] over %d rounds" % len(rows["minimal"]))
for metric in ("cpu_percent", "presents", "start_ms", "start_cpu_ms", "minflt", "rss_kib"):
    print(metric)
    for kind in ("minimal", "idle", "log600"):
        print(f"  {kind:8s} {summary([r[metric] for r in rows[kind].values()])}")

def ratio(kind, base, metric):
    common = sorted(set(rows[kind]) & set(rows[base]))
    return [rows[kind][r][metric] / rows[base][r][metric] for r in common]

print("ratios within each round")
for label, kind, base, metric, goal in (
    ("idle CPU / minimal window CPU", "idle", "minimal", "cpu_percent", 0.5),
    ("600-line log CPU / idle CPU", "log600", "idle", "cpu_percent", 1.1),
    ("start to first frame / minimal window's", "idle", "minimal", "start_ms", 1.15),
    ("CPU to first frame / minimal window's", "idle", "minimal", "start_cpu_ms", 1.15),
):
    values = ratio(kind, base, metric)
    print(f"  {label:42s} {summary(values)}   goal <= {goal}")
PY
