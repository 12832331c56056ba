"""The generated parts of the pages: each function gives one part's Markdown from the data."""
import numpy

from .cases import LABEL, LIBRARIES, METHODS, QUADRATIC, RECORDS, SHARES
from .data import DataError, load_grade_memory, load_grade_times
from .formats import fmt_int, fmt_mib, fmt_ratio, fmt_time
from .model import cost_per_move, fit_sizes, move_formula
from .stats import compare

TIMED_SIZES = [1024, 16384, 1048576]


def model_section(counts, moves):
    """The model's table, and the lowest and highest cost of a move it fitted."""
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
                raise DataError(f"the model's moves for {method} {share} disagree with the count")
            per_move = [cost_per_move(counts, moves, method, "student", "libstdc++", share, n)
                        for n in pairs]
            fits += [c for c in per_move if c is not None]
            model = fmt_int(exact(top)) if exact is not None else "–"
            lines.append(f"| {label} | {share_label} | {text} | {model}, {fmt_int(counted)} | "
                         + " · ".join(f"{c:.1f}" for c in per_move) + " |")
    return "\n".join(lines), min(fits), max(fits)


def move_cost_table(counts, moves, runs):
    """The cost of a move for each kind of record and library, and those costs for the plot."""
    n = 1024
    lines = [f"| record | bytes | instructions a move, g++ and libstdc++ | clang and libc++ | "
             f"libc++ / libstdc++ | time to split {fmt_int(2 * n)} (g++, median), against "
             f"Student_info |", "|---|---|---|---|---|---|"]
    costs = {}
    for record, label, size in RECORDS:
        row = []
        for library in LIBRARIES:
            c = cost_per_move(counts, moves, "extract_fails", record, library, "all", n)
            costs[(record, library)] = c
            row.append(f"{c:.1f}")
        ratio = costs[(record, "libc++")] / costs[(record, "libstdc++")]
        times = runs[(f"record:{record}", "all", 2 * n)]
        against = "" if record == "student" else ", " + fmt_ratio(
            compare(times, runs[("record:student", "all", 2 * n)], (record, 2 * n)))
        lines.append(f"| {label} | {size} | " + " | ".join(row) +
                     f" | {ratio:.2f} | {fmt_time(numpy.median(times))}{against} |")
    return "\n".join(lines), costs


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


def _against_split_fails(runs, method, share, n):
    """The median time of a case and its ratio to split_fails on the same class, or None."""
    xs = runs.get((method, share, n))
    base = runs.get(("split_fails", share, n))
    if not xs or not base:
        return None
    if method == "split_fails":
        return fmt_time(numpy.median(xs)), None
    return fmt_time(numpy.median(xs)), fmt_ratio(compare(xs, base, (method, share, n)))


def time_table(runs):
    header = "| method | passing | " + " | ".join(
        f"n = {fmt_int(n)}: median, and against split_fails" for n in TIMED_SIZES) + " |"
    lines = [header, "|---|---|" + "---|" * len(TIMED_SIZES)]
    for method, label, _ in METHODS:
        for share, share_label in SHARES:
            cells = []
            for n in TIMED_SIZES:
                found = _against_split_fails(runs, method, share, n)
                if found is None:
                    cells.append("–")
                else:
                    cells.append(", ".join(x for x in found if x))
            lines.append(f"| {label} | {share_label} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def _growth(method):
    """The cost's growth in the share of students passing, as methods.def gives it."""
    quadratic = QUADRATIC[method]
    if not quadratic:
        return "linear"
    linear = [share for share, _ in SHARES if share not in quadratic]
    if len(linear) == 1:
        return f"quadratic unless {linear[0]} pass"
    return "quadratic when " + " or ".join(quadratic) + " pass"


def summary_table(runs, share="half", n=16384):
    """One line a method: how its cost grows, and its time on one class."""
    lines = [f"| method | cost | time to split {fmt_int(n)} students, {share} passing (median) "
             f"| against split_fails (95% interval) |", "|---|---|---|---|"]
    for method, label, _ in METHODS:
        found = _against_split_fails(runs, method, share, n)
        if found is None:
            raise DataError(f"no timings of {method} at {n} students, {share} passing")
        median, against = found
        lines.append(f"| {label} | {_growth(method)} | {median} | {against or '–'} |")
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


def grade_table(data_dir):
    """grade_class beside the other tools, at each size make grade-figures measured."""
    memory = load_grade_memory(data_dir)
    sizes = sorted({n for _, n in memory})
    lines = ["| students | tool | wall time (mean ± sd) | against grade_class, median ratio "
             "(95% interval) | CPU time | peak memory | page faults |",
             "|---|---|---|---|---|---|---|"]
    allocations = ""
    for n in sizes:
        results = load_grade_times(data_dir, n)
        base = results["grade_class"]
        for tool, r in results.items():
            m = memory[(tool, n)]
            against = "–" if tool == "grade_class" else fmt_ratio(
                compare(r["times"], base["times"], (tool, n)))
            cpu = numpy.mean(numpy.array(r["user"]) + numpy.array(r["system"])) \
                if isinstance(r.get("user"), list) else r["user"] + r["system"]
            lines.append(f"| {fmt_int(n)} | {tool} | {fmt_time(r['mean'])} ± "
                         f"{fmt_time(r['stddev'])} | {against} | {fmt_time(cpu)} | "
                         f"{fmt_mib(m['peak_kb'])} | {fmt_int(m['page_faults'])} |")
            if m["allocations_per_student"]:
                allocations = (f"Heap allocations (valgrind, {fmt_int(n)} students): "
                               f"{float(m['allocations_per_student']):.4f} a student.")
    return "\n".join(lines) + ("\n\n" + allocations if allocations else "")
