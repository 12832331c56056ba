#!/usr/bin/env python3
"""Merges Google Benchmark JSON files, one run each, into one file that holds every run
of every case as a repetition, in the shape --benchmark_repetitions gives.

Usage: merge_bench.py RUN.json... > MERGED.json
"""
import json
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    runs = []
    for path in sys.argv[1:]:
        with open(path) as f:
            runs.append(json.load(f))
    merged = {"context": runs[0]["context"], "benchmarks": []}
    for index, run in enumerate(runs):
        for b in run["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            b = dict(b)
            b["repetitions"] = len(runs)
            b["repetition_index"] = index
            merged["benchmarks"].append(b)
    merged["benchmarks"].sort(key=lambda b: (b.get("family_index", 0),
                                             b.get("per_family_instance_index", 0),
                                             b["repetition_index"]))
    json.dump(merged, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
