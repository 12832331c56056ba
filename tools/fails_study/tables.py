"""The generated parts of the pages: each function gives one part's Markdown from the data."""
import math

import numpy

from .cases import LABEL, LIBRARIES, METHOD_NAMES, METHODS, QUADRATIC, RECORDS, SHARE_NAMES, SHARES
from .data import DataError, load_grade_memory, load_grade_times
from .formats import fmt_bytes, fmt_factor, fmt_int, fmt_interval, fmt_mib, fmt_ratio, fmt_time
from .model import cost_per_move, fit_sizes, move_formula
from .stats import (ESTIMATOR, bootstrap_interval, compare_medians, drift, session_gap,
                    session_spread, steady)
from .stats import compare as compare_pair

TIMED_SIZES = [1024, 16384, 1048576]


def run_drift(runs):
    """stats.drift over every pair of cases whose ratio the pages quote."""
    return drift([(xs, ys) for _, _, xs, ys in quoted_pairs(runs)])


def session_drift(runs):
    """The least reach of every interval, as a factor's logarithm: stats.drift over every pair
    of cases whose ratio the pages quote, or stats.session_spread of their gaps to runs' other
    sessions where that reaches further."""
    return max(run_drift(runs), session_spread(session_gaps(runs)))


def other_pairs(runs, key):
    """The pair that a quoted pair's seed key names (runs_key), in each of runs' other
    sessions that has it."""
    first, second = runs_key(key)
    return [(o[first], o[second]) for o in runs.others if first in o and second in o]


def session_gaps(runs):
    """For each quoted pair and each of runs' other sessions that has it, how far the pair's
    ratio lies there from its ratio in runs (stats.session_gap)."""
    return [session_gap(min(xs) / min(ys), [other])
            for _, key, xs, ys in quoted_pairs(runs) for other in other_pairs(runs, key)]


def compare(runs, xs, ys, what, floor=None):
    """stats.compare for two cases of runs, the pair that what names (runs_key), its interval
    no narrower than the session's drift nor than the pair's gap to runs' other sessions.
    floor is session_drift(runs), where the caller compares many pairs and has it already."""
    floor = session_drift(runs) if floor is None else floor
    return compare_pair(xs, ys, what, floor, other_pairs(runs, what))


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
             f"libc++ / libstdc++ | time to split {fmt_int(2 * n)} (g++, least CPU time), against "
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
            compare(runs, times, runs[("record:student", "all", 2 * n)], (record, 2 * n)))
        lines.append(f"| {label} | {size} | " + " | ".join(row) +
                     f" | {ratio:.2f} | {fmt_time(ESTIMATOR(times))}{against} |")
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
    """The least time of a case and its ratio to split_fails on the same class, or None."""
    xs = runs.get((method, share, n))
    base = runs.get(("split_fails", share, n))
    if not xs or not base:
        return None
    if method == "split_fails":
        return fmt_time(ESTIMATOR(xs)), None
    return fmt_time(ESTIMATOR(xs)), fmt_ratio(compare(runs, xs, base, (method, share, n)))


def time_table(runs):
    header = "| method | passing | " + " | ".join(
        f"n = {fmt_int(n)}: least time, and against split_fails" for n in TIMED_SIZES) + " |"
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
    lines = [f"| method | cost | time to split {fmt_int(n)} students, {share} passing (least time) "
             f"| against split_fails (95% rerun interval) |", "|---|---|---|---|"]
    for method, label, _ in METHODS:
        found = _against_split_fails(runs, method, share, n)
        if found is None:
            raise DataError(f"no timings of {method} at {n} students, {share} passing")
        least, against = found
        lines.append(f"| {label} | {_growth(method)} | {least} | {against or '–'} |")
    return "\n".join(lines)


def layout_table(runs, cache):
    lines = ["| students | list, nodes in walk order | list, nodes scattered | "
             "scattered against walk order |", "|---|---|---|---|"]
    for n in (65536, 262144, 1048576):
        if ("list_erase", "half", n) not in runs:
            continue
        walk = runs[("list_erase", "half", n)]
        scattered = runs[("list_erase_scattered", "half", n)]
        c = compare(runs, scattered, walk, ("list_erase_scattered", "list_erase", n))
        lines.append(f"| {fmt_int(n)} | {fmt_time(ESTIMATOR(walk))} | "
                     f"{fmt_time(ESTIMATOR(scattered))} | {fmt_ratio(c)} |")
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
        c = compare(runs, runs[("extract_fails", "all", n)], runs[("split_fails", "all", n)],
                    ("extract_fails", "all", n))
        parts.append(f"a class of {fmt_int(n)} takes `extract_fails` "
                     f"{fmt_time(ESTIMATOR(runs[('extract_fails', 'all', n)]))}, "
                     f"{fmt_ratio(c)} the time of the linear `split_fails`")
    counted = 2 * fit_sizes(counts)[-1]
    instructions = counts[("extract_fails", "student", "libstdc++", "all", counted)]
    linear = counts[("split_fails", "student", "libstdc++", "all", counted)]
    runs_made = len(runs[("extract_fails", "all", top)])
    return (f"With every student passing, {parts[0]}, and {parts[1]} (the least process CPU "
            f"time of {runs_made} runs, with the 95% intervals a rerun falls in); at {fmt_int(counted)} students it runs "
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
                compare_medians(r["times"], base["times"], (tool, n)), rerun=False)
            cpu = numpy.mean(numpy.array(r["user"]) + numpy.array(r["system"])) \
                if isinstance(r.get("user"), list) else r["user"] + r["system"]
            lines.append(f"| {fmt_int(n)} | {tool} | {fmt_time(r['mean'])} ± "
                         f"{fmt_time(r['stddev'])} | {against} | {fmt_time(cpu)} | "
                         f"{fmt_mib(m['peak_kb'])} | {fmt_int(m['page_faults'])} |")
            if m["allocations_per_student"]:
                allocations = (f"Heap allocations (valgrind, {fmt_int(n)} students): "
                               f"{float(m['allocations_per_student']):.4f} a student.")
    return "\n".join(lines) + ("\n\n" + allocations if allocations else "")


LEVELS = [("L1", "L1"), ("L2", "L2"), ("LLC", "last-level cache"), ("memory", "memory")]
FLAT = [r for r in RECORDS if r.name.startswith("flat")]


def memmove_share(fit, limit, size):
    """Front insertion's bytes a nanosecond, from a fit of a move of a record of size bytes,
    as a share of memmove's over the same bytes."""
    return size / fit[0] / limit[0]


def move_time_tables(fits, bandwidth):
    """The time of one move by record, library and cache level; and, for the flat records,
    front insertion's bytes a second against memmove's over the same bytes."""
    lines = ["| record | bytes | library | " + " | ".join(
        f"{label}: ns a move (95% interval), class of 2n" for _, label in LEVELS) + " |",
        "|---|---|---|" + "---|" * len(LEVELS)]
    for record, label, size in RECORDS:
        for library in LIBRARIES:
            cells = []
            for level, _ in LEVELS:
                fit = fits.get((record, library, level))
                if fit is None:
                    cells.append("–")
                    continue
                value, low, high, class_bytes = fit
                if low <= 0:
                    # The moves did not outweigh the noise of the linear costs.
                    cells.append(f"not resolved (interval holds 0), {fmt_bytes(class_bytes)}")
                else:
                    cells.append(f"{value:.3g} ({low:.3g}–{high:.3g}), {fmt_bytes(class_bytes)}")
            lines.append(f"| {label} | {size} | {library} | " + " | ".join(cells) + " |")
    lines += ["", "| record | library | " + " | ".join(
        f"{label}: front insertion, memmove, share" for _, label in LEVELS) + " |",
        "|---|---|" + "---|" * len(LEVELS)]
    for record, label, size in FLAT:
        for library in LIBRARIES:
            cells = []
            for level, _ in LEVELS:
                fit = fits.get((record, library, level))
                limit = bandwidth.get((record, library, level))
                if fit is None or limit is None:
                    cells.append("–")
                    continue
                moved = size / fit[0]
                cells.append(f"{moved:.1f} GB/s, {limit[0]:.1f} GB/s, "
                             f"{memmove_share(fit, limit, size):.0%}")
            lines.append(f"| {label} | {library} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def memmove_spill(best, record="flat32", library="libstdc++", level="LLC"):
    """memmove over a flat record's class of n and of 2n in the last-level cache: the rate of
    each whole shift, and of the bytes beyond the first n records."""
    sizes = sorted(b for (r, lib, lev, b) in best if (r, lib, lev) == (record, library, level))
    if len(sizes) != 2:
        raise DataError(f"move-time.csv lacks memmove's two sizes for {record} in {level}")
    small, large = sizes
    t_small, t_large = best[(record, library, level, small)], best[(record, library, level, large)]
    beyond = (large - small) / (t_large - t_small) if t_large > t_small else float("inf")
    label = next(r.label for r in RECORDS if r.name == record)
    return (f"In `memmove`'s own rows ({label}, "
            f"{library}, least of their samples), shifting {fmt_bytes(small)} runs at "
            f"{small / t_small:.0f} GB/s and shifting {fmt_bytes(large)} at "
            f"{large / t_large:.0f} GB/s, so the bytes beyond the first {fmt_bytes(small)} come "
            f"at {beyond:.0f} GB/s.")


def move_time_summary(fits, bandwidth, library="libstdc++"):
    """The README's short form of the time model: ns a move by record and cache level on one
    library, and each flat record's front insertion as a share of memmove's bandwidth."""
    lines = [f"| ns a move, g++ and {library} | " + " | ".join(label for _, label in LEVELS)
             + " |", "|---|" + "---|" * len(LEVELS)]
    flat = [r.name for r in FLAT]
    for record, label, size in RECORDS:
        cells = []
        for level, _ in LEVELS:
            fit = fits.get((record, library, level))
            if fit is None:
                cells.append("–")
                continue
            value, low, _, class_bytes = fit
            cell = f"{value:.3g} ns" if low > 0 else "not resolved"
            limit = bandwidth.get((record, library, level))
            if record in flat and limit is not None and low > 0:
                cell += f", {memmove_share(fit, limit, size):.0%} of memmove"
            cells.append(f"{cell} ({fmt_bytes(class_bytes)})")
        name = label if "bytes" in label else f"{label}, {size} bytes"
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def anomaly_summary(calls):
    """The README's sentence on the two anomalies: the first call of a fresh process against
    the later ones, with the page faults that make the difference."""
    parts = []
    for key in (("deque_front_insert", "none", 1048576), ("split_fails", "none", 1048576)):
        first, faults, later, later_faults = first_and_later(calls, key)
        parts.append(f"{LABEL[key[0]]} with none passing takes {fmt_time(first)} on its first "
                     f"call in a fresh process, with {fmt_int(round(faults))} page faults, and "
                     f"{fmt_time(later)} with {fmt_int(round(later_faults))} on later calls")
    return (f"At {fmt_int(1048576)} students, {parts[0]}; {parts[1]} (`getrusage`, "
            f"`bench-cold-heap.json`).")


def first_and_later(calls, key):
    """The first calls of a case's fresh processes against their later calls: (least CPU
    time, median page faults) of each, flattened."""
    processes = [c for (k, _), c in sorted(calls.items()) if k == key]
    if not processes:
        raise DataError(f"the cold-heap data has no {key}")
    first = [p[0] for p in processes]
    later = [c for p in processes for c in p[1:]]
    return (ESTIMATOR([t for t, _ in first]), numpy.median([f for _, f in first]),
            ESTIMATOR([t for t, _ in later]), numpy.median([f for _, f in later]))


def cold_heap_table(calls):
    """The first call of a case in a fresh process against its later calls: the CPU time,
    the page faults, and what each extra fault cost."""
    lines = ["| case, 1,048,576 students | first call of a process: CPU time, page faults | "
             "later calls: least CPU time, page faults | extra time a fault |",
             "|---|---|---|---|"]
    cases = sorted({key for key, _ in calls}, key=lambda k: (METHOD_NAMES.index(k[0]),
                                                             SHARE_NAMES.index(k[1])))
    for key in cases:
        first_time, first_faults, later_time, later_faults = first_and_later(calls, key)
        per_fault = (first_time - later_time) / max(first_faults - later_faults, 1)
        method, share, n = key
        share_label = dict(SHARES)[share]
        lines.append(f"| {LABEL[method]}, {share_label} | {fmt_time(first_time)}, "
                     f"{fmt_int(round(first_faults))} | {fmt_time(later_time)}, "
                     f"{fmt_int(round(later_faults))} | {fmt_time(per_fault)} |")
    return "\n".join(lines)


def quoted_pairs(runs):
    """Every time ratio the pages quote, as (what, seed key, xs, ys): each method against
    split_fails in the time table, the scattered list against the list in walk order, each
    kind of record against Student_info."""
    for method, label, _ in METHODS:
        if method == "split_fails":
            continue
        for share, share_label in SHARES:
            for n in TIMED_SIZES:
                key = (method, share, n)
                if key in runs and ("split_fails", share, n) in runs:
                    yield (f"{label}, {share_label}, {fmt_int(n)}: against split_fails", key,
                           runs[key], runs[("split_fails", share, n)])
    for n in (65536, 262144, 1048576):
        scattered, walk = ("list_erase_scattered", "half", n), ("list_erase", "half", n)
        if scattered in runs and walk in runs:
            yield (f"list, nodes scattered against walk order, {fmt_int(n)}",
                   ("list_erase_scattered", "list_erase", n), runs[scattered], runs[walk])
    for record, label, _ in RECORDS[1:]:
        key = (f"record:{record}", "all", 2048)
        if key in runs:
            yield (f"{label} against Student_info, 2,048", (record, 2048), runs[key],
                   runs[("record:student", "all", 2048)])


def rerun_table(runs, wall, loaded, loaded_wall):
    """How well each way of summarising a case reproduces on a loaded rerun, and whether
    every ratio the pages quote does."""
    estimators = [("median of wall times", wall, loaded_wall, numpy.median),
                  ("median of process CPU times", runs, loaded, numpy.median),
                  ("least wall time", wall, loaded_wall, numpy.min),
                  ("least process CPU time (the study's)", runs, loaded, numpy.min)]
    shared = [k for k in runs if k in loaded]
    lines = [f"The loaded rerun timed {len(shared)} of the {len(runs)} cases, "
             f"{min(len(loaded[k]) for k in shared)} runs each.", "",
             "| each case summarised by | loaded rerun / this run, case by case: 10th "
             "percentile | median | 90th percentile |", "|---|---|---|---|"]
    for label, first, second, summary in estimators:
        ratios = [summary(second[k]) / summary(first[k]) for k in first if k in second]
        p10, p50, p90 = numpy.percentile(ratios, [10, 50, 90])
        lines.append(f"| {label} | {p10:.2f} | {p50:.2f} | {p90:.2f} |")
    # What the load adds to what a session does anyway.
    for other in runs.others:
        ratios = [ESTIMATOR(other[k]) / ESTIMATOR(runs[k]) for k in runs if k in other]
        p10, p50, p90 = numpy.percentile(ratios, [10, 50, 90])
        lines.append(f"| least process CPU time, the later idle session instead of the loaded "
                     f"rerun | {p10:.2f} | {p50:.2f} | {p90:.2f} |")
    inside, inside_bootstrap, quoted, widest, outside = 0, 0, 0, 0.0, []
    unsteady, unsteady_inside, widened, later_inside = 0, 0, 0, 0
    floor = session_drift(runs)
    fewer = min(len(xs) for _, _, xs, _ in quoted_pairs(runs)) // 2
    widest_fewer = 0.0
    for what, key, xs, ys in quoted_pairs(runs):
        ratio, low, high, distinct = compare(runs, xs, ys, key, floor)
        if not distinct:
            continue
        again = ESTIMATOR(loaded[runs_key(key)[0]]) / ESTIMATOR(loaded[runs_key(key)[1]])
        if not steady(ratio, low, high):
            unsteady += 1
            unsteady_inside += low <= again <= high
            continue
        quoted += 1
        widest = max(widest, high / ratio - 1, 1 - low / ratio)
        # Whether an idle rerun holds where the loaded one may not: against the interval as
        # it would be without the later session's own gap, which holds it by construction.
        for other_xs, other_ys in other_pairs(runs, key)[:1]:
            _, alone_low, alone_high, _ = compare_pair(xs, ys, key, floor)
            widened += (low, high) != (alone_low, alone_high)
            later_inside += alone_low <= ESTIMATOR(other_xs) / ESTIMATOR(other_ys) <= alone_high
        # The same ratio from the first half of the runs alone: what more runs buy.
        r, lo, hi, _ = compare(runs, xs[:fewer], ys[:fewer], key, floor)
        widest_fewer = max(widest_fewer, hi / r - 1, 1 - lo / r)
        b_low, b_high = bootstrap_interval(xs, ys, key)
        inside_bootstrap += b_low <= again <= b_high
        if low <= again <= high:
            inside += 1
        else:
            outside.append(f"{what}: {fmt_interval(ratio, low, high)}, "
                           f"rerun {fmt_factor(again, ratio)}")
    runs_made = len(next(iter(runs.values())))
    lines += ["", f"Of the {quoted} time ratios the pages quote, {inside} of the loaded "
              f"rerun's lie inside this run's 95% rerun interval. The widest of those "
              f"intervals reaches {widest:.0%} from its ratio with all {runs_made} runs, and "
              f"the widest from the first {fewer} runs alone {widest_fewer:.0%}. The "
              f"ordinary bootstrap of this run's minima gives intervals that hold "
              f"{inside_bootstrap} of the {quoted}. The drift between the first and the second "
              f"half of this run's runs: ±{math.exp(run_drift(runs)) - 1:.1%}; the loaded "
              f"rerun's: ±{math.exp(run_drift(loaded)) - 1:.1%}, and "
              f"{sum(int(numpy.argmin(loaded[k])) < len(loaded[k]) // 2 for k in shared)} of "
              f"its {len(shared)} cases have their least time in the first half of its runs."]
    if runs.others:
        lines[-1] += (f" The spread of the quoted ratios' gaps to the later idle session, "
                      f"pooled: ±{math.exp(session_spread(session_gaps(runs))) - 1:.1%}; "
                      f"{widened} of the {quoted} intervals reach further for their own gap. "
                      f"The later idle session's ratio lies inside {later_inside} of the {quoted} "
                      f"intervals as they would be without its own gap.")
    lines[-1] += (f" No interval reaches less than ±{math.exp(floor) - 1:.1%} "
                  f"either side of its ratio.")
    if unsteady:
        lines[-1] += (f" {unsteady} more ratios are unsteady, their intervals reaching beyond "
                      f"±15%: the pages give their intervals alone, and {unsteady_inside} of "
                      f"them hold the loaded rerun's ratio.")
    if outside:
        lines += ["Outside:", ""] + [f"- {o}" for o in outside]
    return "\n".join(lines)


def priority_table(runs, reruns):
    """How a loaded rerun's least times stand to this run's, case by case, for reruns made
    at different priorities: reruns is [(nice, runs of the rerun)]."""
    lines = ["| loaded rerun, the suite at | runs | loaded / this run: every case, median "
             "(90th percentile) | cases of 100 ms and more | the scattered list, 32,768 "
             "students and more |", "|---|---|---|---|---|"]

    def spread(keys, rerun):
        ratios = [ESTIMATOR(rerun[k]) / ESTIMATOR(runs[k]) for k in keys if k in rerun]
        p50, p90 = numpy.percentile(ratios, [50, 90])
        return f"{p50:.2f} ({p90:.2f})"

    for nice, rerun in reruns:
        every = [k for k in runs if k in rerun]
        long = [k for k in every if ESTIMATOR(runs[k]) >= 0.1]
        scattered = [k for k in every if k[0] == "list_erase_scattered" and k[2] >= 32768]
        lines.append(f"| nice {nice} | {min(len(rerun[k]) for k in every)} | "
                     f"{spread(every, rerun)} | {spread(long, rerun)} | "
                     f"{spread(scattered, rerun)} |")
    return "\n".join(lines)


def runs_key(key):
    """The two cases of runs that a quoted pair's seed key names."""
    if len(key) == 3 and key[1] in SHARE_NAMES:
        return key, ("split_fails", key[1], key[2])
    if key[0] == "list_erase_scattered":
        return ("list_erase_scattered", "half", key[2]), ("list_erase", "half", key[2])
    return (f"record:{key[0]}", "all", key[1]), ("record:student", "all", key[1])
