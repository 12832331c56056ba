#!/usr/bin/python3
"""The cost study, from its data: plots, and the tables of the README.

Usage: cost_study.py DATA_DIR PLOT_DIR [--page PAGE.md]... [--check]

DATA_DIR holds bench.json (make bench), instructions.csv, moves.csv and cache.csv
(make instructions), and grade-times-N.json and grade-memory.csv (make grade-figures).
Draws the headline plot, the cost of a move and the cache and layout plot into PLOT_DIR
as SVG. With --page, rewrites each generated part of the page, the text between
<!-- data:NAME --> and <!-- /data:NAME -->; with --check, changes nothing and fails if a
generated part or a plot differs from what the data gives.

Runs on Debian's python3, whose python3-scipy and python3-numpy give the statistics: a
Mann-Whitney U test for each pair compared, and bootstrap intervals for their ratios.
"""
import csv
import json
import os
import re
import subprocess
import sys
import tempfile
import zlib

import numpy
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
SHARES = [("none", "none pass"), ("half", "half pass"), ("all", "all pass")]
RECORDS = [("student", "Student_info"), ("copy_only", "copies only"),
           ("flat72", "flat, 72 bytes"), ("flat32", "flat, 32 bytes")]
LIBRARIES = ["libstdc++", "libc++"]
TIMED_SIZES = [1024, 16384, 1048576]
# One colour and one marker for each method, in the order of methods.def.
STYLES = [("#c0392b", 7), ("#e67e22", 5), ("#8e44ad", 9), ("#239b56", 11), ("#17a589", 13),
          ("#2471a3", 4)]
ALPHA = 0.05


def methods():
    """[(name, label, shares for which it is quadratic)] from bench/methods.def."""
    pattern = re.compile(r'^SPLIT_METHOD\((\w+), "([^"]*)", "([^"]*)"\)')
    with open(os.path.join(HERE, "..", "bench", "methods.def")) as f:
        return [(m.group(1), m.group(2), m.group(3).split()) for m in map(pattern.match, f) if m]


METHODS = methods()
LABEL = {name: label for name, label, _ in METHODS}
QUADRATIC = {name: shares for name, _, shares in METHODS}


def fail(message):
    sys.exit(f"cost_study: {message}")


# ---------------------------------------------------------------- data

def load_bench(path):
    """runs[(method, share, n)] = seconds a call, one a repetition; and the context."""
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        fail(f"cannot read {path}: {e}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    runs, bytes_per_student = {}, {}
    name = re.compile(r"^BM_(\w+)/(\w+)_pass/(\d+)$")
    # BM_record_<kind>/all_pass/N: extract_fails on that kind of record, filed as
    # ("record:<kind>", "all", N).
    for b in data["benchmarks"]:
        m = name.match(b["name"])
        if not m or b.get("run_type") != "iteration":
            continue
        method = m.group(1)
        if method.startswith("record_"):
            method = "record:" + method[len("record_"):]
        key = (method, m.group(2), int(m.group(3)))
        runs.setdefault(key, []).append(b["real_time"] * scale[b["time_unit"]])
        bytes_per_student[key] = b.get("bytes_per_student", 0)
    return runs, bytes_per_student, data["context"]


def load_csv(path, numeric):
    try:
        with open(path, newline="") as f:
            rows = list(csv.DictReader(f))
    except OSError as e:
        fail(f"cannot read {path}: {e}")
    for row in rows:
        for column in numeric:
            row[column] = int(row[column])
    return rows


def caches(context):
    """The L1 data and L2 cache sizes in bytes, as Google Benchmark or the suite read them."""
    found = {}
    for c in context.get("caches", []):
        if c["type"] in ("Data", "Unified") and c["level"] in (1, 2):
            found.setdefault(c["level"], c["size"])
    for level, key in ((1, "L1d_cache_bytes"), (2, "L2_cache_bytes")):
        if key in context:
            found.setdefault(level, int(context[key]))
    return found.get(1), found.get(2)


# ---------------------------------------------------------------- statistics

def compare(xs, ys, what):
    """The ratio of the medians of xs and ys, its 95% interval, and whether a U test tells
    the two apart: (ratio, low, high, distinguishable). what names the pair, and seeds the
    bootstrap, so that the same pair always gets the same interval."""
    seed = zlib.crc32(repr(what).encode())
    xs, ys = numpy.array(xs), numpy.array(ys)
    ratio = numpy.median(xs) / numpy.median(ys)
    result = stats.bootstrap((xs, ys), lambda a, b, axis: numpy.median(a, axis=axis) /
                             numpy.median(b, axis=axis), vectorized=True, paired=False,
                             confidence_level=0.95, n_resamples=4000, method="percentile",
                             random_state=numpy.random.default_rng(seed))
    low, high = result.confidence_interval
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return ratio, low, high, p < ALPHA and not (low <= 1 <= high)


def fmt_ratio(c):
    ratio, low, high, distinct = c
    if not distinct:
        return "indistinguishable"
    digits = 0 if ratio >= 100 else 1 if ratio >= 10 else 2
    return f"×{ratio:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def fmt_time(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            value = seconds / scale
            return f"{value:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"


def fmt_int(n):
    return f"{n:,}"


def size_label(n, unit=""):
    for suffix, scale in (("Mi", 1 << 20), ("Ki", 1 << 10)):
        if n >= scale and n % scale == 0:
            return f"{n // scale} {suffix}{unit}"
    return f"{n} {unit}".strip()


# ---------------------------------------------------------------- the model

def move_formula(method, share):
    """The model's moves for a quadratic case, as text, and as a function of n when exact."""
    if method == "extract_fails":
        p = {"half": "n/2", "all": "n"}[share]
        exact = {"half": lambda n: (n // 2) * n + (n // 2) * (n // 2 - 1) // 2,
                 "all": lambda n: n * n + n * (n - 1) // 2}[share]
        shown = {"half": "n²/2 + (n/2)(n/2 − 1)/2 ≈ 0.625 n²",
                 "all": "n² + n(n − 1)/2 ≈ 1.5 n²"}[share]
        return f"p·n + p(p − 1)/2 with p = {p}: {shown}", exact
    if method == "vector_erase":
        if share == "none":
            return "Σ (n − 1 − i) over every i: n(n − 1)/2 ≈ 0.5 n²", lambda n: n * (n - 1) // 2
        return ("Σ (n − 1 − i) over the failing positions i: about n(n − 1)/4 ≈ 0.25 n², "
                "counted on each class"), None
    return None, None


def cost_per_move(counts, moves, method, record, library, share, n):
    """(instructions at 2n − 2 × instructions at n) / (moves at 2n − 2 × moves at n)."""
    i1 = counts.get((method, record, library, share, n))
    i2 = counts.get((method, record, library, share, 2 * n))
    m1, m2 = moves.get((method, share, n)), moves.get((method, share, 2 * n))
    if None in (i1, i2, m1, m2) or m2 == 2 * m1:
        return None
    return (i2 - 2 * i1) / (m2 - 2 * m1)


def fit_sizes(counts, record="student", library="libstdc++"):
    """The n of each n → 2n pair counted for extract_fails, every student passing."""
    ns = sorted(n for (m, r, lib, s, n) in counts
                if (m, r, lib, s) == ("extract_fails", record, library, "all"))
    return [n for n in ns if 2 * n in ns]


def model_section(counts, moves):
    pairs = fit_sizes(counts)[-3:]
    top = 2 * pairs[-1]
    lines = [f"| method | passing | moves the model counts | moves at {fmt_int(top)}: model, "
             f"counted | instructions per move, from n → 2n at n = "
             + ", ".join(fmt_int(n) for n in pairs) + " |", "|---|---|---|---|---|"]
    fits = []
    for method, label, quadratic in METHODS:
        for share, share_label in SHARES:
            if share not in quadratic:
                continue
            text, exact = move_formula(method, share)
            counted = moves[(method, share, top)]
            if exact is not None and exact(top) != counted:
                fail(f"the model's moves for {method} {share} disagree with the count")
            per_move = [cost_per_move(counts, moves, method, "student", "libstdc++", share, n)
                        for n in pairs]
            fits += [c for c in per_move if c is not None]
            model = fmt_int(exact(top)) if exact is not None else "–"
            lines.append(f"| {label} | {share_label} | {text} | {model}, {fmt_int(counted)} | "
                         + " · ".join(f"{c:.1f}" for c in per_move) + " |")
    return "\n".join(lines), min(fits), max(fits)


def move_cost_table(counts, moves, runs):
    n = 1024
    lines = [f"| record | bytes | instructions a move, g++ and libstdc++ | clang and libc++ | "
             f"libc++ / libstdc++ | time to split {fmt_int(2 * n)} (g++, median), against "
             f"Student_info |", "|---|---|---|---|---|---|"]
    sizes = {"student": 72, "copy_only": 72, "flat72": 72, "flat32": 32}
    costs = {}
    for record, label in RECORDS:
        row = []
        for library in LIBRARIES:
            c = cost_per_move(counts, moves, "extract_fails", record, library, "all", n)
            costs[(record, library)] = c
            row.append(f"{c:.1f}")
        ratio = costs[(record, "libc++")] / costs[(record, "libstdc++")]
        times = runs[(f"record:{record}", "all", 2 * n)]
        against = "" if record == "student" else ", " + fmt_ratio(
            compare(times, runs[("record:student", "all", 2 * n)], (record, 2 * n)))
        lines.append(f"| {label} | {sizes[record]} | " + " | ".join(row) +
                     f" | {ratio:.2f} | {fmt_time(numpy.median(times))}{against} |")
    return "\n".join(lines), costs


# ---------------------------------------------------------------- tables

def instruction_table(counts):
    lines = ["| method | passing | instructions per student at 256 | at the largest n counted "
             "| doubling ratios, instructions at 2n / at n, from 256 up |",
             "|---|---|---|---|---|"]
    for method, label, _ in METHODS:
        for share, share_label in SHARES:
            series = sorted((n, i) for (m, r, lib, s, n), i in counts.items()
                            if (m, r, lib, s) == (method, "student", "libstdc++", share))
            if not series:
                continue
            ratios = " ".join(f"{b[1] / a[1]:.2f}" for a, b in zip(series, series[1:]))
            first, last = series[0], series[-1]
            lines.append(f"| {label} | {share_label} | {first[1] / first[0]:,.0f} | "
                         f"{last[1] / last[0]:,.0f} at {fmt_int(last[0])} | {ratios} |")
    return "\n".join(lines)


def time_table(runs):
    header = "| method | passing | " + " | ".join(
        f"n = {fmt_int(n)}: median, and against split_fails" for n in TIMED_SIZES) + " |"
    lines = [header, "|---|---|" + "---|" * len(TIMED_SIZES)]
    for method, label, _ in METHODS:
        for share, share_label in SHARES:
            cells = []
            for n in TIMED_SIZES:
                xs = runs.get((method, share, n))
                base = runs.get(("split_fails", share, n))
                if not xs or not base:
                    cells.append("–")
                elif method == "split_fails":
                    cells.append(f"{fmt_time(numpy.median(xs))}")
                else:
                    c = compare(xs, base, (method, share, n))
                    cells.append(f"{fmt_time(numpy.median(xs))}, {fmt_ratio(c)}")
            lines.append(f"| {label} | {share_label} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def layout_table(runs, cache):
    lines = ["| students | list, nodes in walk order | list, nodes scattered | "
             "scattered against walk order |", "|---|---|---|---|"]
    for n in (65536, 262144, 1048576):
        if ("list_erase", "half", n) not in runs:
            continue
        walk = runs[("list_erase", "half", n)]
        scattered = runs[("list_erase_scattered", "half", n)]
        c = compare(scattered, walk, ('list_erase_scattered', 'list_erase', n))
        lines.append(f"| {fmt_int(n)} | {fmt_time(numpy.median(walk))} | "
                     f"{fmt_time(numpy.median(scattered))} | {fmt_ratio(c)} |")
    lines += ["", "| callgrind's cache simulation, half passing | students | D1 misses per "
              "student | last-level misses per student |", "|---|---|---|---|"]
    for row in cache:
        lines.append(f"| {LABEL[row['method']]} | {fmt_int(row['n'])} | "
                     f"{row['d1_misses'] / row['n']:.2f} | {row['ll_misses'] / row['n']:.2f} |")
    return "\n".join(lines)


def headline_numbers(runs, counts):
    top = max(n for (m, s, n) in runs if (m, s) == ("extract_fails", "all"))
    parts = []
    for n in (1024, top):
        c = compare(runs[("extract_fails", "all", n)], runs[("split_fails", "all", n)],
                    ("extract_fails", "all", n))
        parts.append(f"a class of {fmt_int(n)} takes `extract_fails` "
                     f"{fmt_time(numpy.median(runs[('extract_fails', 'all', n)]))}, "
                     f"{fmt_ratio(c)} the time of the linear `split_fails`")
    counted = 2 * fit_sizes(counts)[-1]
    instructions = counts[("extract_fails", "student", "libstdc++", "all", counted)]
    linear = counts[("split_fails", "student", "libstdc++", "all", counted)]
    return (f"With every student passing, {parts[0]}, and {parts[1]} (medians of 9 runs, with "
            f"their 95% intervals); at {fmt_int(counted)} students it runs "
            f"{instructions / linear:,.0f} times the instructions.")


def grade_table(data):
    """grade_class beside the other tools, at each size make grade-figures measured."""
    memory = {(r["tool"], r["students"]): r
              for r in load_csv(os.path.join(data, "grade-memory.csv"),
                                ["students", "peak_kb", "page_faults"])}
    sizes = sorted({n for _, n in memory})
    lines = ["| students | tool | wall time (mean ± sd) | against grade_class, median ratio "
             "(95% interval) | CPU time | peak memory | page faults |",
             "|---|---|---|---|---|---|---|"]
    allocations = ""
    for n in sizes:
        with open(os.path.join(data, f"grade-times-{n}.json")) as f:
            results = {r["command"]: r for r in json.load(f)["results"]}
        base = results["grade_class"]
        for tool, r in results.items():
            m = memory[(tool, n)]
            against = "–" if tool == "grade_class" else fmt_ratio(
                compare(r["times"], base["times"], (tool, n)))
            cpu = numpy.mean(numpy.array(r["user"]) + numpy.array(r["system"])) \
                if isinstance(r.get("user"), list) else r["user"] + r["system"]
            lines.append(f"| {fmt_int(n)} | {tool} | {fmt_time(r['mean'])} ± "
                         f"{fmt_time(r['stddev'])} | {against} | {fmt_time(cpu)} | "
                         f"{m['peak_kb'] / 1024:.1f} MB | {fmt_int(m['page_faults'])} |")
            if m["allocations_per_student"]:
                allocations = (f"Heap allocations (valgrind, {fmt_int(n)} students): "
                               f"{float(m['allocations_per_student']):.4f} a student.")
    return "\n".join(lines) + ("\n\n" + allocations if allocations else "")


# ---------------------------------------------------------------- plots

def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def ticks(low, high, unit=""):
    out, n = [], 256
    while n <= high:
        if n >= low:
            out.append(f"'{size_label(n, unit)}' {n}")
        n *= 4
    return "set xtics (" + ", ".join(out) + ")"


COMMON = """set terminal svg size 820,520 noenhanced font 'Sans,12' background rgb 'white'
set output '{output}'
set encoding utf8
set micro
set border 3
set tics nomirror
set grid xtics ytics linecolor rgb '#e5e5e5'
"""


def headline_plot(runs, output, work):
    series = [("extract_fails", 0), ("deque_front_insert", 1), ("split_fails", 5)]
    common = sorted(set.intersection(*[{n for (m, s, n) in runs if m == name and s == "all"}
                                       for name, _ in series]))
    plots = []
    for name, style in series:
        path = os.path.join(work, f"head-{name}.dat")
        with open(path, "w") as f:
            for n in sorted(n for (m, s, n) in runs if m == name and s == "all"):
                f.write(f"{n} {numpy.median(runs[(name, 'all', n)])}\n")
        colour, marker = STYLES[style]
        plots.append(f"'{path}' using 1:2 with linespoints pointtype {marker} pointsize 1.1 "
                     f"linewidth 2 linecolor rgb '{colour}' title '{LABEL[name]}'")
    low_n = common[0]
    top = common[-1]
    t0 = numpy.median(runs[("split_fails", "all", low_n)])
    q0 = numpy.median(runs[("extract_fails", "all", low_n)])
    ratio = numpy.median(runs[("extract_fails", "all", top)]) / numpy.median(
        runs[("split_fails", "all", top)])
    y_top = numpy.median(runs[("extract_fails", "all", top)])
    y_low = numpy.median(runs[("split_fails", "all", top)])
    gnuplot(COMMON.format(output=output) + f"""
set logscale xy
set xrange [200:1.4e6]
{ticks(256, 1 << 20)}
set format y '%.0s %cs'
set samples 400
set xlabel 'students in the class, every one passing'
set ylabel 'time for one split (median)'
set key bottom right box linecolor rgb '#cccccc' opaque
set arrow from {top}, {y_low} to {top}, {y_top} heads size screen 0.008,90 linecolor rgb '#555555'
set label 'x{ratio:.0f} at {size_label(top)}' at {top}, {(y_low * y_top) ** 0.5} offset 1,0 textcolor rgb '#333333'
set label 'n' at 1.1e6, {t0 * (1.1e6 / low_n)} textcolor rgb '#aaaaaa'
set label 'n²' at {top * 2}, {q0 * (top * 2 / low_n) ** 2} offset 0.5,0 textcolor rgb '#aaaaaa'
set yrange [*:{y_top * 4}]
plot {t0} * (x / {low_n}) notitle with lines dashtype 2 linecolor rgb '#cccccc', \\
     (x <= {top * 2} ? {q0} * (x / {low_n})**2 : 1/0) notitle with lines dashtype 2 linecolor rgb '#cccccc', \\
     {', '.join(plots)}
""")


def move_cost_plot(costs, output, work):
    path = os.path.join(work, "moves.dat")
    with open(path, "w") as f:
        for record, label in RECORDS:
            f.write(f'"{label}" ' + " ".join(f"{costs[(record, lib)]:.2f}" for lib in LIBRARIES)
                    + "\n")
    gnuplot(COMMON.format(output=output) + f"""
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set yrange [1:*]
set ylabel 'instructions for one move of a record'
set xlabel 'kind of record (extract_fails, every student passing, 1024 → 2048)'
set key outside top center horizontal
set grid noxtics
plot '{path}' using 2:xtic(1) title 'g++ and libstdc++' linecolor rgb '#2471a3', \\
     '' using 3 title 'clang and libc++' linecolor rgb '#e67e22', \\
     '' using ($0 - 0.18):2:(sprintf('%.0f', $2)) with labels offset 0,0.7 notitle, \\
     '' using ($0 + 0.18):3:(sprintf('%.0f', $3)) with labels offset 0,0.7 notitle
""")


def cache_plot(runs, bytes_per_student, context, output, work):
    l1, l2 = caches(context)
    plots = []
    names = ["deque_front_insert", "list_erase", "list_erase_scattered", "split_fails"]
    for name in names:
        style = [m for m, _, _ in METHODS].index(name)
        path = os.path.join(work, f"cache-{name}.dat")
        with open(path, "w") as f:
            for n in sorted(n for (m, s, n) in runs if m == name and s == "half"):
                times = [t / n * 1e9 for t in runs[(name, "half", n)]]
                size = n * bytes_per_student[(name, "half", n)]
                f.write(f"{size} {numpy.median(times)} {min(times)} {max(times)}\n")
        colour, marker = STYLES[style]
        plots.append(f"'{path}' using 1:3:4 with filledcurves fillcolor rgb '{colour}' "
                     f"fillstyle transparent solid 0.18 noborder notitle")
        plots.append(f"'{path}' using 1:2 with linespoints pointtype {marker} pointsize 1.0 "
                     f"linewidth 2 linecolor rgb '{colour}' title '{LABEL[name]}'")
    shading = ""
    if l1 and l2:
        shading = f"""set object 1 rectangle from graph 0, graph 0 to {l1}, graph 1 behind fillcolor rgb '#eef5fb' fillstyle solid noborder
set object 2 rectangle from {l1}, graph 0 to {l2}, graph 1 behind fillcolor rgb '#f7f7f7' fillstyle solid noborder
set label 'L1' at {l1}, graph 0.04 right offset -0.5,0 textcolor rgb '#777777'
set label 'L2' at {l2}, graph 0.04 right offset -0.5,0 textcolor rgb '#777777'
"""
    gnuplot(COMMON.format(output=output) + shading + f"""
set logscale x
set xrange [2.5e4:3e8]
{ticks(1 << 16, 1 << 28, "B").replace("256 B", "256 B")}
set yrange [0:*]
set xlabel 'working set: the class, in bytes (half of the students passing)'
set ylabel 'ns per student (median; band: min to max)'
set key top left box linecolor rgb '#cccccc' opaque
plot {', '.join(plots)}
""")


# ---------------------------------------------------------------- README

def replace_parts(text, parts):
    for name, body in parts.items():
        pattern = re.compile(rf"(<!-- data:{name} -->\n).*?(<!-- /data:{name} -->)", re.S)
        text = pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(2), text)
    left = re.findall(r"<!-- data:([\w-]+) -->", text)
    unknown = [name for name in left if name not in parts]
    if unknown:
        fail("no data for the parts marked " + ", ".join(unknown))
    return text


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    pages = []
    while "--page" in args:
        i = args.index("--page")
        pages.append(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    data, plot_dir = args
    runs, bytes_per_student, context = load_bench(os.path.join(data, "bench.json"))
    counts = {(r["method"], r["record"], r["library"], r["passing"], r["n"]): r["instructions"]
              for r in load_csv(os.path.join(data, "instructions.csv"), ["n", "instructions"])}
    moves = {(r["method"], r["passing"], r["n"]): r["moves"]
             for r in load_csv(os.path.join(data, "moves.csv"), ["n", "moves"])}
    cache = load_csv(os.path.join(data, "cache.csv"), ["n", "d1_misses", "ll_misses"])

    model, low, high = model_section(counts, moves)
    cost_table, costs = move_cost_table(counts, moves, runs)
    parts = {
        "headline": headline_numbers(runs, counts),
        "model": model,
        "move-cost": cost_table,
        "instructions": instruction_table(counts),
        "time": time_table(runs),
        "layout": layout_table(runs, cache),
        "grade-figures": grade_table(data),
    }
    with tempfile.TemporaryDirectory() as work:
        out_dir = work if check else plot_dir
        os.makedirs(out_dir, exist_ok=True)
        drawn = {"headline.svg": lambda p: headline_plot(runs, p, work),
                 "move_cost.svg": lambda p: move_cost_plot(costs, p, work),
                 "cache_layout.svg": lambda p: cache_plot(runs, bytes_per_student, context, p,
                                                          work)}
        stale = []
        for name, draw in drawn.items():
            draw(os.path.join(out_dir, name))
            if check:
                committed = os.path.join(plot_dir, name)
                with open(os.path.join(out_dir, name), "rb") as a:
                    fresh = a.read()
                if not os.path.exists(committed) or open(committed, "rb").read() != fresh:
                    stale.append(committed)
        for page in pages:
            with open(page) as f:
                text = f.read()
            updated = replace_parts(text, parts)
            if check and updated != text:
                stale.append(page)
            elif not check and updated != text:
                with open(page, "w") as f:
                    f.write(updated)
        if check and stale:
            fail("differs from what the data gives: " + ", ".join(stale) + "; run 'make docs'")
    print(f"cost_study: a move costs {low:.1f} to {high:.1f} instructions in every quadratic "
          f"case of Student_info on libstdc++", file=sys.stderr)


if __name__ == "__main__":
    main()
