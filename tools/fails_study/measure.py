"""What make bench keeps of its runs. Google Benchmark runs the suite itself (its repetitions,
randomly interleaved); summarise turns its JSON into a row a case. cold_heap times the first
calls of a few large cases in fresh processes, and move_times runs bench/move_time on each
standard library; each keeps a summary a case."""
import csv
import json
import os
import subprocess
import sys
import tempfile

import numpy

from . import data
from .cases import METHOD_NAMES, SHARE_NAMES
from .stats import least


def say(message):
    print(f"fails_study: {message}", file=sys.stderr, flush=True)


def _order(key):
    """Cases in the order of methods.def, the records' cases after them."""
    method, share, n = key
    rank = METHOD_NAMES.index(method) if method in METHOD_NAMES else len(METHOD_NAMES)
    return rank, method, SHARE_NAMES.index(share), n


def summarise(bench_json, output):
    """bench.csv (a row a case: data.SUMMARY), bench-runs.csv.gz (every repetition's process
    CPU time, for the U tests) and bench-context.json (the run's machine) in output."""
    times, entries, context = data.benchmark_runs(bench_json)
    if not times:
        raise data.DataError(f"{bench_json} times no case of the study")
    rows, raw = [], []
    for key in sorted(times, key=_order):
        ts = times[key]
        low_high = [f"{x * 1e9:.1f}" for x in least(ts)]
        # The page faults of a call, the most of any repetition: the warmed heap keeps them
        # near none.
        faults = max(b.get("page_faults", 0) for b in entries[key])
        rows.append(list(key) + [len(ts)] + low_high + [
            f"{numpy.median(ts) * 1e9:.1f}", f"{entries[key][0].get('bytes_per_student', 0):.2f}",
            f"{faults:g}"])
        raw += [list(key) + [f"{t * 1e9:.1f}"] for t in ts]
    data.write_csv(os.path.join(output, "bench.csv"), data.SUMMARY, rows)
    data.write_csv(os.path.join(output, "bench-runs.csv.gz"), ["method", "passing", "n", "cpu_ns"],
                   raw)
    with open(os.path.join(output, "bench-context.json"), "w") as f:
        json.dump(context, f, indent=1)
        f.write("\n")
    say(f"wrote bench.csv, bench-runs.csv.gz and bench-context.json in {output} "
        f"({len(rows)} cases)")


# The cases whose first call in a process faults in most memory, and a linear one beside.
COLD_HEAP_CASES = ["BM_deque_front_insert/none_pass/1048576/",
                   "BM_deque_front_insert/all_pass/1048576/",
                   "BM_split_fails/none_pass/1048576/", "BM_split_fails/all_pass/1048576/"]
COLD_HEAP_PROCESSES = 3
COLD_HEAP = ["method", "passing", "n", "processes", "first_least_ns", "first_page_faults",
             "later_least_ns", "later_page_faults"]


def cold_heap_rows(calls):
    """Rows of cold-heap.csv from calls[key] = [[(seconds, page faults) of each call] of each
    process]: the first calls of the processes against their later calls, each by its least
    time and its median page faults."""
    rows = []
    for key in sorted(calls, key=_order):
        first = [p[0] for p in calls[key]]
        later = [c for p in calls[key] for c in p[1:]]
        rows.append(list(key) + [len(calls[key])] + [
            f"{v:.1f}" for group in (first, later)
            for v in (min(t for t, _ in group) * 1e9, numpy.median([f for _, f in group]))])
    return rows


def cold_heap(program, output):
    """Each case of COLD_HEAP_CASES in processes of its own, three calls each, without the
    suite's warming of the heap (extract_bench --cold_heap), into cold-heap.csv."""
    calls = {}
    with tempfile.TemporaryDirectory() as work:
        for case in COLD_HEAP_CASES:
            for process in range(COLD_HEAP_PROCESSES):
                say(f"{case} process {process + 1} of {COLD_HEAP_PROCESSES}")
                path = os.path.join(work, "run.json")
                subprocess.run([program, "--cold_heap", f"--benchmark_filter=^{case}",
                                "--benchmark_repetitions=3", "--benchmark_min_time=0.05",
                                f"--benchmark_out={path}", "--benchmark_out_format=json"],
                               stdout=subprocess.DEVNULL, check=True)
                times, entries, _ = data.benchmark_runs(path)
                for key, ts in times.items():
                    # Each repetition of a case this large is a single call.
                    calls.setdefault(key, []).append(
                        [(t, b.get("page_faults", 0)) for t, b in zip(ts, entries[key])])
    data.write_csv(os.path.join(output, "cold-heap.csv"), COLD_HEAP, cold_heap_rows(calls))
    say(f"wrote {os.path.join(output, 'cold-heap.csv')}")


MOVE_TIME = ["kind", "record", "library", "level", "n", "passing", "moves", "bytes"]


def move_time_rows(samples):
    """Rows of move-time.csv: bench/move_time's rows (dicts of its columns) summarised a case
    each, by the least process CPU time of its samples and that least's interval."""
    cases = {}
    for r in samples:
        cases.setdefault(tuple(r[c] for c in MOVE_TIME), []).append(float(r["cpu_ns"]))
    return [list(key) + [len(ts)] + [f"{x:.1f}" for x in least(ts)]
            for key, ts in cases.items()]


def move_times(programs, output, samples):
    """Runs bench/move_time built on each library ({library: program}) into move-time.csv."""
    rows = []
    for library, program in programs.items():
        say(f"{library} ({program}), {samples} samples")
        result = subprocess.run([program, "--samples", str(samples)], capture_output=True,
                                text=True, check=True)
        found = list(csv.DictReader(result.stdout.splitlines()))
        if not found or any(r["library"] != library for r in found):
            raise data.DataError(f"{program} gives no rows of {library}")
        rows += move_time_rows(found)
    data.write_csv(output, MOVE_TIME + ["samples", "least_ns", "low_ns", "high_ns"], rows)
    say(f"wrote {output} ({len(rows)} cases)")
