#!/usr/bin/env python3
"""Draws the benchmark suite's results with gnuplot and prints them as a Markdown table.

Usage: plot_bench.py BENCH_JSON OUTPUT_SVG

Reads the median of the repetitions of each benchmark (or the single run when there
were no repetitions), plots time per call against class size on log-log axes, one
line per method and share of passing students, and prints the times at N = 1024 and
8192 with each method's ratio to the fastest, and the fitted complexities.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

METHODS = [
    ("BM_ExtractFails", "extract_fails (front insertion)", "#c0392b"),
    ("BM_StablePartition", "stable_partition + move tail", "#2471a3"),
    ("BM_ListErase", "std::list walk + erase", "#239b56"),
]
SHARES = [("none_pass", "none pass", 1), ("half_pass", "half pass", 2), ("all_pass", "all pass", 3)]
TABLE_SIZES = [1024, 8192]

NAME = re.compile(r"^(BM_\w+)/(\w+_pass)/(\d+)(?:_median)?$")
BIG_O = re.compile(r"^(BM_\w+)/(\w+_pass)_BigO$")


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}  # (method, share) -> {n: microseconds}
    fits = {}  # (method, share) -> text
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    for b in data["benchmarks"]:
        name = b["name"]
        big_o = BIG_O.match(name)
        if big_o:
            fits[big_o.groups()] = b["big_o"]
            continue
        m = NAME.match(name)
        if not m or b.get("aggregate_name", "median") != "median":
            continue
        method, share, n = m.group(1), m.group(2), int(m.group(3))
        times.setdefault((method, share), {})[n] = b["real_time"] * scale[b["time_unit"]]
    return data.get("context", {}), times, fits


def plot(times, output):
    terminal = "pngcairo" if output.endswith(".png") else "svg dynamic"
    with tempfile.TemporaryDirectory() as tmp:
        plots = []
        # Guides a little below the first point of the cheapest and the dearest series,
        # so a reader can compare each line's slope with linear and quadratic growth.
        firsts = [p[min(p)] / min(p) for p in times.values() if p]
        low, high = min(firsts), max(firsts)
        n0 = min(min(p) for p in times.values() if p)
        plots.append(f"{low / 2} * x with lines linewidth 1 linecolor rgb '#999999' "
                     f"title 'guide: grows as N'")
        plots.append(f"{high * n0 / 2} * (x / {n0})**2 with lines linewidth 1 "
                     f"linecolor rgb '#555555' title 'guide: grows as N²'")
        for method, label, colour in METHODS:
            for share, share_label, dash in SHARES:
                points = times.get((method, share))
                if not points:
                    continue
                dat = os.path.join(tmp, f"{method}_{share}.dat")
                with open(dat, "w") as f:
                    for n in sorted(points):
                        f.write(f"{n} {points[n]}\n")
                plots.append(
                    f"'{dat}' using 1:2 with linespoints dashtype {dash} pointtype 7 "
                    f"pointsize 0.6 linewidth 2 linecolor rgb '{colour}' "
                    f"title '{label}, {share_label}'"
                )
        script = f"""
set terminal {terminal} size 900,620 noenhanced font 'Sans,12' background rgb 'white'
set output '{output}'
set title 'Splitting the failing students out of a class'
set xlabel 'students in the class (N)'
set ylabel 'time per call (µs)'
set logscale xy
set xrange [200:10500]
set yrange [1:1e6]
set xtics (256, 512, 1024, 2048, 4096, 8192)
set format y '%.0s%c'
set ytics nomirror
set mytics 10
set grid xtics ytics mytics
set key inside left top box opaque width -2 samplen 3 spacing 1.1
plot {", ".join(plots)}
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)


def table(times, fits):
    rows = ["| N | passing | " + " | ".join(label for _, label, _ in METHODS) + " |",
            "|---|---|" + "---|" * len(METHODS)]
    for n in TABLE_SIZES:
        for share, share_label, _ in SHARES:
            cells = [times.get((method, share), {}).get(n) for method, _, _ in METHODS]
            present = [c for c in cells if c is not None]
            if not present:
                continue
            fastest = min(present)
            text = [f"{c:,.0f} µs (×{c / fastest:.1f})" if c is not None else "–" for c in cells]
            rows.append(f"| {n} | {share_label} | " + " | ".join(text) + " |")
    rows.append("| fitted | | | | |")
    for share, share_label, _ in SHARES:
        cells = [fits.get((method, share), "–") for method, _, _ in METHODS]
        rows.append(f"| complexity | {share_label} | " + " | ".join(cells) + " |")
    return "\n".join(rows)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    context, times, fits = load(sys.argv[1])
    if not times:
        sys.exit(f"plot_bench: no benchmark results in {sys.argv[1]}")
    plot(times, sys.argv[2])
    print(f"wrote {sys.argv[2]}")
    print(f"run on {context.get('date', '?')}, {context.get('host_name', '?')}, "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz")
    print(table(times, fits))


if __name__ == "__main__":
    main()
