#!/usr/bin/env python3
"""Medians, spread and speed ratios from a JSON run of mdns_bench.

Usage: mdns_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
           --benchmark_out=run.json --benchmark_out_format=json
       bench/mdns_ratios.py run.json

For each reply it prints the median CPU time per job with the lowest and
highest repetition, and how many times faster ours is than each yardstick:
the ratio of the medians, and the lowest and highest ratio of repetitions
paired in the order they ran.
"""
import json
import statistics
import sys
from collections import defaultdict


def main(path):
    with open(path) as f:
        run = json.load(f)
    times = defaultdict(list)  # (job, reply) -> CPU ns per repetition, in run order
    for b in run["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        job, reply = b["run_name"].split("/", 1)
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        times[(job, reply)].append(b["cpu_time"] * scale)
    replies = sorted({reply for _, reply in times}, key=lambda r: min(times[("lumisk", r)]))
    for reply in replies:
        ours = times[("lumisk", reply)]
        print(f"{reply}: ({len(ours)} repetitions)")
        for job in ("lumisk", "libresolv", "ldns"):
            t = times.get((job, reply))
            if not t:
                continue
            line = f"  {job:9} median {statistics.median(t):10.1f} ns  (min {min(t):.1f}, max {max(t):.1f})"
            if job != "lumisk":
                paired = [theirs / mine for theirs, mine in zip(t, ours)]
                line += (f"  ours is {statistics.median(t) / statistics.median(ours):.2f}x as fast"
                         f" (repetitions {min(paired):.2f} to {max(paired):.2f})")
            print(line)


if __name__ == "__main__":
    main(sys.argv[1])
