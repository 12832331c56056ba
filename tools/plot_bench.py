#!/usr/bin/env python3
"""Draws the benchmark suite's results and the instruction counts, and prints them as
Markdown tables for the README.

Usage: plot_bench.py BENCH_JSON INSTRUCTIONS_CSV OUTPUT_DIR

BENCH_JSON is what `make bench` writes (every repetition, and their aggregates);
INSTRUCTIONS_CSV is what `make instructions` writes, and may be missing. Draws, into
OUTPUT_DIR, time per student against N with the machine's cache sizes marked, each
method's time as a multiple of the fastest, and instructions per student against N.
"""
import csv
import json
import math
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

METHODS = [
    ("BM_ExtractFails", "extract_fails", "extract_fails (vector, front insertion)", "#c0392b"),
    ("BM_DequeFrontInsert", "deque_front_insert", "the same loop on a deque", "#e67e22"),
    ("BM_VectorErase", "vector_erase", "vector, erase each fail", "#8e44ad"),
    ("BM_ListErase", "list_erase", "list, erase each fail", "#239b56"),
    ("BM_SplitFails", "split_fails", "split_fails (linear, stable)", "#2471a3"),
]
SHARES = [("none_pass", "none", "none pass"), ("half_pass", "half", "half pass"),
          ("all_pass", "all", "all pass")]
NAME = re.compile(r"^(BM_\w+)/(\w+_pass)/(\d+)$")
BIG_O = re.compile(r"^(BM_\w+)/(\w+_pass)_(BigO|RMS)$")
SLOPE_DOUBLINGS = 3
X_RANGE = (200, 1.4e6)


def fail(message):
    sys.exit(f"plot_bench: {message}")


def load_bench(path):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        fail(f"cannot read {path}: {e}; run 'make bench' first")
    runs = {}  # (method, share) -> {n: [seconds per call, one per repetition]}
    fits = {}  # (method, share) -> "N^2 (RMS 3%)"
    bytes_per_student = []
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in data.get("benchmarks", []):
        fit = BIG_O.match(b["name"])
        if fit:
            key = (fit.group(1), fit.group(2))
            if fit.group(3) == "BigO":
                fits[key] = b["big_o"]
            else:
                fits[key] = f"{fits.get(key, '?')} (RMS {100 * b['rms']:.0f}%)"
            continue
        m = NAME.match(b.get("run_name", b["name"]))
        if not m or b.get("run_type") != "iteration":
            continue
        n = int(m.group(3))
        seconds = b["real_time"] * scale[b["time_unit"]]
        runs.setdefault((m.group(1), m.group(2)), {}).setdefault(n, []).append(seconds)
        if "bytes_per_student" in b:
            bytes_per_student.append(b["bytes_per_student"])
    if not runs:
        fail(f"no benchmark results in {path}; run 'make bench' first")
    return data.get("context", {}), runs, fits, statistics.median(bytes_per_student or [0])


def load_instructions(path):
    counts = {}  # (method, share) -> {n: instructions}
    if not os.path.exists(path):
        return counts
    with open(path) as f:
        for row in csv.DictReader(f):
            counts.setdefault((row["method"], row["passing"]), {})[int(row["n"])] = int(
                row["instructions"])
    return counts


def medians(runs):
    return {key: {n: statistics.median(v) for n, v in sizes.items()} for key, sizes in runs.items()}


def fit_slope(points):
    """Least-squares slope of log2(time) against log2(N)."""
    xs = [math.log2(n) for n in points]
    ys = [math.log2(t) for t in points.values()]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    return (sum((x - mx) * (y - my) for x, y in zip(xs, ys)) /
            sum((x - mx) ** 2 for x in xs))


def slope(reps):
    """The slope of log(time) against log(N) over the largest doublings, fitted to the
    median of each size, and its spread: the 5th and 95th percentiles of the same fit to
    medians of repetitions drawn again at random (a bootstrap), so that one slow spell
    of the machine moves the spread, not the answer."""
    sizes = sorted(reps)[-(SLOPE_DOUBLINGS + 1):]
    if len(sizes) < 2:
        return None
    rng = random.Random(1)
    fits = sorted(
        fit_slope({n: statistics.median(rng.choices(reps[n], k=len(reps[n]))) for n in sizes})
        for _ in range(2000))
    middle = fit_slope({n: statistics.median(reps[n]) for n in sizes})
    return middle, fits[len(fits) // 20], fits[-len(fits) // 20 - 1], sizes[0], sizes[-1]


def cache_lines(context, bytes_per_student):
    """Vertical lines where a class of that many students outgrows each data cache."""
    lines = []
    if not bytes_per_student:
        return lines
    for level, size in caches(context):
        n = size / bytes_per_student
        if X_RANGE[0] < n < X_RANGE[1]:
            lines.append((n, f"L{level} {size // 1024} KiB"))
    return lines


def caches(context):
    """(level, bytes) of each data cache, from Google Benchmark's context or, where the
    machine hides them from it, from what the suite read through sysconf."""
    found = [(c["level"], c["size"]) for c in context.get("caches", [])
             if c.get("type") in ("Data", "Unified")]
    if not found:
        for level, key in ((1, "L1d_cache_bytes"), (2, "L2_cache_bytes"), (3, "L3_cache_bytes")):
            if key in context:
                found.append((level, int(context[key])))
    return found


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def panels(output, title, ylabel, series, extra=""):
    """One panel a share of passing students, a line a method, the key outside, right."""
    with tempfile.TemporaryDirectory() as tmp:
        body = []
        for share, _, share_label in SHARES:
            plots = []
            for method, _, label, colour in METHODS:
                points = series.get((method, share))
                if not points:
                    continue
                dat = os.path.join(tmp, f"{method}_{share}.dat")
                with open(dat, "w") as f:
                    for n in sorted(points):
                        f.write(f"{n} {points[n]}\n")
                plots.append(f"'{dat}' using 1:2 with linespoints pointtype 7 pointsize 0.5 "
                             f"linewidth 2 linecolor rgb '{colour}' title '{label}'")
            body.append(f"set title '{share_label}'\nplot {', '.join(plots)}\n")
        gnuplot(f"""
set terminal svg size 900,1150 dynamic noenhanced font 'Sans,11' background rgb 'white'
set output '{output}'
set multiplot layout 3,1 title "{title}"
set logscale xy 2
set logscale y 10
set xrange [{X_RANGE[0]}:{X_RANGE[1]}]
set format x '%.0s%c'
set format y '%g'
set xlabel 'students in the class (N)'
set ylabel '{ylabel}'
set grid xtics ytics
set key outside right top vertical width 1
set rmargin 34
{extra}
{''.join(body)}
unset multiplot
""")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    bench_path, csv_path, out_dir = sys.argv[1:]
    context, runs, fits, bytes_per_student = load_bench(bench_path)
    counts = load_instructions(csv_path)
    os.makedirs(out_dir, exist_ok=True)
    times = medians(runs)

    marks = "\n".join(
        f"set arrow from {n:.0f}, graph 0 to {n:.0f}, graph 1 nohead dashtype 2 "
        f"linecolor rgb '#777777'\nset label '{label}' at {n:.0f}, graph 0.97 right "
        f"rotate by 90 offset -0.5,0 textcolor rgb '#555555'"
        for n, label in cache_lines(context, bytes_per_student))
    per_student = {k: {n: 1e9 * t / n for n, t in v.items()} for k, v in times.items()}
    panels(os.path.join(out_dir, "time_per_student.svg"),
           "Time per student: flat is linear, rising is worse (dashes: where the class "
           "outgrows each cache)", "ns per student (median)", per_student, marks)

    ratio = {}
    for share, _, _ in SHARES:
        sizes = {n for (m, s), v in times.items() if s == share for n in v}
        for n in sizes:
            here = {m: v[n] for (m, s), v in times.items() if s == share and n in v}
            fastest = min(here.values())
            for m, t in here.items():
                ratio.setdefault((m, share), {})[n] = t / fastest
    panels(os.path.join(out_dir, "time_vs_fastest.svg"),
           "Each method's time as a multiple of the fastest's, in the same run",
           "times the fastest (median)", ratio, "set yrange [0.8:*]")

    if counts:
        by_bench = {(bench, share): {n: c / n for n, c in counts.get((method, short), {}).items()}
                    for bench, method, _, _ in METHODS for share, short, _ in SHARES}
        panels(os.path.join(out_dir, "instructions_per_student.svg"),
               "Instructions per student (callgrind): flat is linear",
               "instructions per student", by_bench)

    print(f"run on {context.get('date', '?')}, {context.get('host_name', '?')}, "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz; caches: "
          + ", ".join(f"L{level} {size // 1024} KiB" for level, size in caches(context))
          + f"; about {bytes_per_student:.0f} bytes a student")
    print()
    print("| method | passing | N = 1024 | N = 16384 | N = 1048576 | slope, largest doublings"
          " | Google Benchmark fit |")
    print("|---|---|---|---|---|---|---|")
    for method, _, label, _ in METHODS:
        for share, _, share_label in SHARES:
            points = times.get((method, share))
            if not points:
                continue
            cells = []
            for n in (1024, 16384, 1048576):
                if n not in points:
                    cells.append("–")
                    continue
                reps = runs[(method, share)][n]
                fastest = min(v[n] for (m, s), v in times.items() if s == share and n in v)
                cells.append(f"{fmt_time(points[n])} ({fmt_time(min(reps))}–{fmt_time(max(reps))}),"
                             f" ×{points[n] / fastest:.1f}")
            s = slope(runs[(method, share)])
            slope_text = (f"{s[0]:.2f} ({s[1]:.2f}–{s[2]:.2f}), {s[3]}→{s[4]}" if s else "–")
            print(f"| {label} | {share_label} | " + " | ".join(cells) +
                  f" | {slope_text} | {fits.get((method, share), '–')} |")
    if counts:
        print()
        print("| method | passing | instructions at 256 | per student | doubling ratios "
              "(instructions at 2N / at N), from 256 up |")
        print("|---|---|---|---|---|")
        for _, method, label, _ in METHODS:
            for _, short, share_label in SHARES:
                c = counts.get((method, short))
                if not c:
                    continue
                sizes = sorted(c)
                ratios = " ".join(f"{c[b] / c[a]:.2f}" for a, b in zip(sizes, sizes[1:]))
                print(f"| {label} | {share_label} | {c[sizes[0]]:,} | "
                      f"{c[sizes[0]] / sizes[0]:.0f} → {c[sizes[-1]] / sizes[-1]:.0f} at "
                      f"{sizes[-1]} | {ratios} |")


def fmt_time(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"


if __name__ == "__main__":
    main()
