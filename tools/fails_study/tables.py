"""The generated parts of the pages: each function gives one part's Markdown from the data.
bench is what data.read_bench gives: the summary by case, the raw times, the context."""
import json
import math
import os
import zlib

import numpy

from . import claims, stats
from .cases import LABEL, LIBRARIES, METHODS, QUADRATIC, RECORDS, SHARES
from .data import (DataError, read_grade_memory, read_grade_times, read_rule_times,
                   read_workbook_times)
from .formats import fmt_bytes, fmt_int, fmt_interval, fmt_mib, fmt_ratio, fmt_time
from .model import cost_per_move, fit_sizes, move_formula

TIMED_SIZES = [1024, 16384, 1048576]
LAYOUT_SIZES = [65536, 262144, 1048576]


def least_times(summary):
    """least[(method, share, n)] = the least seconds of a call."""
    return {key: row["least_ns"] * 1e-9 for key, row in summary.items()}


def _triple(row):
    return row["least_ns"] * 1e-9, row["low_ns"] * 1e-9, row["high_ns"] * 1e-9


def compare(bench, first, second):
    """stats.compare of two cases of a run."""
    summary, runs, _ = bench
    return stats.compare(_triple(summary[first]), _triple(summary[second]), runs[first],
                         runs[second])


def caches(context):
    """{"L1": bytes, "L2": ..., "L3": ...} as far as a run's context says."""
    found = {}
    for c in context.get("caches") or []:
        if c.get("type") in ("Data", "Unified"):
            found.setdefault(f"L{c.get('level')}", c.get("size"))
    for level, key in (("L1", "L1d_cache_bytes"), ("L2", "L2_cache_bytes"),
                       ("L3", "L3_cache_bytes")):
        if str(context.get(key, "")).isdigit():
            found.setdefault(level, int(context[key]))
    return found


def machine_line(context):
    """The machine a run's context describes, and the priority the suite ran at."""
    parts = [f"{context.get('num_cpus', '?')} cores at "
             f"{fmt_int(context.get('mhz_per_cpu', 0))} MHz"]
    if context.get("processor"):
        parts.append(f"processor {context['processor']}")
    found = caches(context)
    parts += [f"{label} {fmt_bytes(found[level])}" for level, label in
              (("L1", "L1 data cache"), ("L2", "L2 cache"), ("L3", "L3 cache")) if level in found]
    line = "a machine of " + ", ".join(parts)
    if "nice" in context:
        line += f"; the suite ran at nice {context['nice']}"
    return line


def machine_part(context):
    return (f"The times on these pages come from {machine_line(context)} (`bench-context.json`, "
            f"Google Benchmark's context of the run).")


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


def move_cost_table(counts, moves, bench):
    """The cost of a move for each kind of record and library, and those costs for the plot."""
    n = 1024
    lines = [f"| record | bytes | instructions a move, g++ and libstdc++ | clang and libc++ | "
             f"libc++ / libstdc++ | time to split {fmt_int(2 * n)} (g++, least CPU time), against "
             f"Student_info |", "|---|---|---|---|---|---|"]
    costs = {}
    for record, label, size in RECORDS:
        for library in LIBRARIES:
            costs[(record, library)] = cost_per_move(counts, moves, "extract_fails", record,
                                                     library, "all", n)
        key, base = (f"record_{record}", "all", 2 * n), ("record_student", "all", 2 * n)
        against = "" if record == "student" else ", " + fmt_ratio(compare(bench, key, base))
        lines.append(f"| {label} | {size} | {costs[(record, 'libstdc++')]:.1f} | "
                     f"{costs[(record, 'libc++')]:.1f} | "
                     f"{costs[(record, 'libc++')] / costs[(record, 'libstdc++')]:.2f} | "
                     f"{fmt_time(bench[0][key]['least_ns'] * 1e-9)}{against} |")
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


def _against_split_fails(bench, method, share, n):
    """The least time of a case and its ratio to split_fails on the same class, or None."""
    key, base = (method, share, n), ("split_fails", share, n)
    if key not in bench[0] or base not in bench[0]:
        return None
    least = fmt_time(bench[0][key]["least_ns"] * 1e-9)
    return least, None if method == "split_fails" else fmt_ratio(compare(bench, key, base))


def time_table(bench):
    lines = ["| method | passing | " + " | ".join(
        f"n = {fmt_int(n)}: least time, and against split_fails" for n in TIMED_SIZES) + " |",
        "|---|---|" + "---|" * len(TIMED_SIZES)]
    for method, label, _ in METHODS:
        for share, share_label in SHARES:
            cells = [_against_split_fails(bench, method, share, n) for n in TIMED_SIZES]
            lines.append(f"| {label} | {share_label} | " + " | ".join(
                "–" if c is None else ", ".join(x for x in c if x) for c in cells) + " |")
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


def summary_table(bench, share="half", n=16384):
    """One line a method: how its cost grows, and its time on one class."""
    lines = [f"| method | cost | time to split {fmt_int(n)} students, {share} passing (least time) "
             f"| against split_fails (95% interval) |", "|---|---|---|---|"]
    for method, label, _ in METHODS:
        found = _against_split_fails(bench, method, share, n)
        if found is None:
            raise DataError(f"no timings of {method} at {n} students, {share} passing")
        lines.append(f"| {label} | {_growth(method)} | {found[0]} | {found[1] or '–'} |")
    return "\n".join(lines)


def layout_table(bench, cache):
    lines = ["| students | list, nodes in walk order | list, nodes scattered | "
             "scattered against walk order |", "|---|---|---|---|"]
    for n in LAYOUT_SIZES:
        walk, scattered = ("list_erase", "half", n), ("list_erase_scattered", "half", n)
        if walk not in bench[0] or scattered not in bench[0]:
            continue
        lines.append(f"| {fmt_int(n)} | {fmt_time(bench[0][walk]['least_ns'] * 1e-9)} | "
                     f"{fmt_time(bench[0][scattered]['least_ns'] * 1e-9)} | "
                     f"{fmt_ratio(compare(bench, scattered, walk))} |")
    lines += ["", "| callgrind's cache simulation, half passing | students | D1 misses per "
              "student | last-level misses per student |", "|---|---|---|---|"]
    for row in cache:
        lines.append(f"| {LABEL[row['method']]} | {fmt_int(row['n'])} | "
                     f"{row['d1_misses'] / row['n']:.2f} | {row['ll_misses'] / row['n']:.2f} |")
    return "\n".join(lines)


def headline(bench, counts):
    summary = bench[0]
    top = max(n for (m, s, n) in summary if (m, s) == ("extract_fails", "all"))
    parts = []
    for n in (1024, top):
        c = compare(bench, ("extract_fails", "all", n), ("split_fails", "all", n))
        parts.append(f"a class of {fmt_int(n)} takes `extract_fails` "
                     f"{fmt_time(summary[('extract_fails', 'all', n)]['least_ns'] * 1e-9)}, "
                     f"{fmt_ratio(c)} the time of the linear `split_fails`")
    counted = 2 * fit_sizes(counts)[-1]
    instructions = counts[("extract_fails", "student", "libstdc++", "all", counted)]
    linear = counts[("split_fails", "student", "libstdc++", "all", counted)]
    runs = summary[("extract_fails", "all", top)]["runs"]
    return (f"With every student passing, {parts[0]}, and {parts[1]} (the least process CPU "
            f"time of {runs} runs on the committed machine, with 95% intervals); at "
            f"{fmt_int(counted)} students it runs {instructions / linear:,.0f} times the "
            f"instructions (g++ and libstdc++ under callgrind, the same on any machine).")


def claims_table(bench, counts, moves):
    """The claims that hold on any machine, as the committed data bears them out: a table of
    each method's growth, by time and by instructions, and the others as a list."""
    found = list(claims.time_claims(least_times(bench[0]))) + \
        list(claims.count_claims(counts, moves))
    cells = {(c.method, c.share, c.kind): c for c in found}
    lines = ["| method | " + " | ".join(label for _, label in SHARES) + " |",
             "|---|" + "---|" * len(SHARES)]
    for method, label, quadratic in METHODS:
        row = []
        for share, _ in SHARES:
            growth = [cells.get((method, share, kind)) for kind in ("time", "instructions")]
            row.append(("n²" if share in quadratic else "n") + ": " + ", ".join(
                "–" if c is None else c.figure.split()[0] + ("" if c.holds else " (**no**)")
                for c in growth))
        lines.append(f"| {label} | " + " | ".join(row) + " |")
    others = [c for c in found if c.kind in ("order", "moves")]
    lines += [""] + [f"- {c.what}: {c.figure}" + ("" if c.holds else " (**does not hold**)")
                     for c in others]
    held = sum(c.holds for c in found)
    lines += ["", f"{held} of the {len(found)} claims hold on the committed data."]
    return "\n".join(lines)


def _cpu(result):
    """The mean CPU time of a command's runs, from hyperfine's result."""
    if isinstance(result.get("user"), list):
        return numpy.mean(numpy.array(result["user"]) + numpy.array(result["system"]))
    return result["user"] + result["system"]


def _median_ratio(results, tool, base, n):
    seed = numpy.random.default_rng(zlib.crc32(repr((tool, n)).encode()))
    return fmt_ratio(stats.compare_medians(results[tool]["times"], results[base]["times"], seed))


RULE_FIGURES_PENDING = ("No run of `make rule-figures` is committed yet: `make rule-figures`, "
                        "`make docs-data DATA=rule-figures` and `make docs` bring one here.")


def rule_table(data_dir):
    """grade_class under a course's rule beside the default rule, at each size make
    rule-figures measured: each command against the default rule on as many threads."""
    runs = read_rule_times(data_dir)
    if not runs:
        return RULE_FIGURES_PENDING
    rules = {(data["rule"], tuple(data["options"])) for data in runs.values()}
    if len(rules) != 1:
        raise DataError(f"the rule-times files of {data_dir} time different rules")
    rule, options = rules.pop()
    lines = ["The rule, with `" + " ".join(options) + "` on the command line (the default "
             "rule's runs take the same `--missing`):", "", "```", rule.rstrip("\n"), "```", "",
             "| students | run | wall time (mean ± sd) | against the default rule on as many "
             "threads, median ratio (95% interval) | CPU time |", "|---|---|---|---|---|"]
    for n, data in sorted(runs.items()):
        results = {r["command"]: r for r in data["results"]}
        for tool, r in results.items():
            base = data["against"].get(tool)
            if base is not None and base not in results:
                raise DataError(f"rule-times-{n}.json measures {tool} against {base}, which "
                                "it has no times of")
            against = "–" if base is None else _median_ratio(results, tool, base, n)
            lines.append(f"| {fmt_int(n)} | {tool} | {fmt_time(r['mean'])} ± "
                         f"{fmt_time(r['stddev'])} | {against} | {fmt_time(_cpu(r))} |")
    return "\n".join(lines)


def grade_table(data_dir):
    """grade_class beside the other tools, at each size make grade-figures measured."""
    memory = read_grade_memory(data_dir)
    lines = ["| students | tool | wall time (mean ± sd) | against grade_class, median ratio "
             "(95% interval) | CPU time | peak memory | page faults |",
             "|---|---|---|---|---|---|---|"]
    allocations = ""
    for n in sorted({n for _, n in memory}):
        results = read_grade_times(data_dir, n)
        for tool, r in results.items():
            m = memory[(tool, n)]
            against = "–" if tool == "grade_class" else _median_ratio(results, tool,
                                                                      "grade_class", n)
            lines.append(f"| {fmt_int(n)} | {tool} | {fmt_time(r['mean'])} ± "
                         f"{fmt_time(r['stddev'])} | {against} | {fmt_time(_cpu(r))} | "
                         f"{fmt_mib(m['peak_kb'])} | {fmt_int(m['page_faults'])} |")
            if m["allocations_per_student"]:
                allocations = (f"Heap allocations (valgrind, {fmt_int(n)} students): "
                               f"{float(m['allocations_per_student']):.4f} a student.")
    return "\n".join(lines) + ("\n\n" + allocations if allocations else "")


WORKBOOK_FIGURES_PENDING = ("No run of `make workbook-figures` is committed yet: `make "
                            "workbook-figures`, `make docs-data DATA=workbook-figures` and "
                            "`make docs` bring one here.")


def upstream(version):
    """A Debian package's version as its authors number it: 1:0.7.8-1 is 0.7.8, and
    1.5.3+dfsg-2 is 1.5.3."""
    version = version.split(":", 1)[-1].rsplit("-", 1)[0]
    return version.split("+")[0].split("~")[0]


def _readers_line(versions):
    v = {name: upstream(version) for name, version in versions.items()}
    return (f"grade_class {versions['grade_class'].split()[-1]}; xlsx2csv {v['xlsx2csv']}; "
            f"readxl {v['r-cran-readxl']} on R {versions['R']}; openpyxl "
            f"{v['python3-openpyxl']} and pandas {v['python3-pandas']} (odfpy "
            f"{v['python3-odf']} for .ods) on Python {versions['python']}; SheetJS "
            f"{versions['xlsx (SheetJS, npm)']} on Node.js {versions['node'].lstrip('v')}")


def workbook_table(data_dir):
    """grade_class on the CSV, the .xlsx and the .ods beside the other readers of
    workbooks, as make workbook-figures measured them side by side: each against grade_class
    on the .xlsx, and grade_class's workbook runs against its run on the CSV."""
    runs = read_workbook_times(data_dir)
    if not runs:
        return WORKBOOK_FIGURES_PENDING
    parts = []
    for n, data in sorted(runs.items()):
        results = {r["command"]: r for r in data["results"]}
        for tool, bases in data["against"].items():
            for base in bases:
                if tool not in results or base not in results:
                    raise DataError(f"workbook-times-{n}.json measures {tool} against {base}, "
                                    "and has no times of one of them")
        lines = [f"| {fmt_int(n)} students: reader, file | command | wall time (mean ± sd) | "
                 "against grade_class on the .xlsx, median ratio (95% interval) | against "
                 "grade_class on the .csv | instructions a student (callgrind, `--threads 1`) |",
                 "|---|---|---|---|---|---|"]
        for tool, r in results.items():
            bases = data["against"].get(tool, [])
            cells = [_median_ratio(results, tool, base, n) if base in bases else "–"
                     for base in ("grade_class, .xlsx", "grade_class, .csv")]
            counted = data["instructions"].get(tool)
            lines.append(f"| {tool} | `{data['shown'][tool]}` | {fmt_time(r['mean'])} ± "
                         f"{fmt_time(r['stddev'])} | {cells[0]} | {cells[1]} | "
                         + ("–" if counted is None else f"{counted['per_student']:,.0f}") + " |")
        for tool, seconds in data.get("once", {}).items():
            lines.append(f"| {tool} | `{data['shown'][tool]}` | {fmt_time(seconds)}, one run "
                         "(not timed side by side) | – | – | – |")
        load, machine = data["load"], data["machine"]
        runs_each = len(next(iter(results.values()))["times"])
        lines += ["", f"{runs_each} runs of each after a warmup run, on {machine['cores']} cores "
                  f"({machine['processor']}, {machine['system']}); the load average (`uptime`) "
                  "was " + ", ".join(f"{x:.2f}" for x in load["before"]["load_average"])
                  + " before them and " + ", ".join(
                      f"{x:.2f}" for x in load["after"]["load_average"])
                  + f" after. {_readers_line(data['versions'])}."]
        parts.append("\n".join(lines))
    return "\n\n".join(parts)


def page_times(data_dir):
    """The page beside grade_class, as make web-times measured them side by side."""
    with open(os.path.join(data_dir, "page-times.json"), encoding="utf-8") as f:
        t = json.load(f)
    return (f"On a class of {fmt_int(t['students'])} students in an `.xlsx` workbook, graded in "
            f"turn {t['rounds']} times each, `grade_class --threads=1` took "
            f"{t['native_ms']['median']:.0f} ms (median; least {t['native_ms']['least']:.0f} ms) "
            f"from its start to its exit, and the page in headless Chromium "
            f"{t['page_ms']['median']:.0f} ms (least {t['page_ms']['least']:.0f} ms) from the "
            f"file handed to it to every line of the report drawn: ×{t['ratio_of_medians']:.1f} "
            f"grade_class's time. The page is {t['page_bytes'] / 1e6:.2f} MB as served, "
            f"{t['page_gzip_bytes'] / 1e6:.2f} MB gzipped (`make web-times`, "
            "`docs/data/page-times.json`; the committed machine's times).")


LEVELS = [("L1", "L1"), ("L2", "L2"), ("LLC", "last-level cache"), ("memory", "memory")]
FLAT = [r for r in RECORDS if r.name.startswith("flat")]


def memmove_share(fit, limit, size):
    """Front insertion's bytes a nanosecond, from a fit of a move of a record of size bytes,
    as a share of memmove's over the same bytes."""
    return size / fit[0] / limit[0]


def _fit_cell(fit):
    value, low, high, class_bytes = fit
    if math.isnan(low):
        return f"{value:.3g}, {fmt_bytes(class_bytes)}"
    if low <= 0:
        # The moves did not outweigh the noise of the linear costs.
        return f"not resolved (interval holds 0), {fmt_bytes(class_bytes)}"
    return f"{value:.3g} ({low:.3g}–{high:.3g}), {fmt_bytes(class_bytes)}"


def move_time_tables(fits, bandwidth):
    """The time of one move by record, library and cache level; and, for the flat records,
    front insertion's bytes a second against memmove's over the same bytes."""
    lines = ["| record | bytes | library | " + " | ".join(
        f"{label}: ns a move (95% interval), class of 2n" for _, label in LEVELS) + " |",
        "|---|---|---|" + "---|" * len(LEVELS)]
    for record, label, size in RECORDS:
        for library in LIBRARIES:
            cells = [_fit_cell(fits[(record, library, level)])
                     if (record, library, level) in fits else "–" for level, _ in LEVELS]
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
                cells.append("–" if fit is None or limit is None else
                             f"{size / fit[0]:.1f} GB/s, {limit[0]:.1f} GB/s, "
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
    return (f"In `memmove`'s own rows ({label}, {library}, least of their samples), shifting "
            f"{fmt_bytes(small)} runs at {small / t_small:.0f} GB/s and shifting "
            f"{fmt_bytes(large)} at {large / t_large:.0f} GB/s, so the bytes beyond the first "
            f"{fmt_bytes(small)} come at {beyond:.0f} GB/s.")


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
            cell = f"{fit[0]:.3g} ns" if fit[1] > 0 else "not resolved"
            limit = bandwidth.get((record, library, level))
            if record in flat and limit is not None and fit[1] > 0:
                cell += f", {memmove_share(fit, limit, size):.0%} of memmove"
            cells.append(f"{cell} ({fmt_bytes(fit[3])})")
        name = label if "bytes" in label else f"{label}, {size} bytes"
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def cold_heap_table(rows):
    """The first call of a case in a fresh process against its later calls: the CPU time,
    the page faults, and what each extra fault cost."""
    lines = ["| case, 1,048,576 students | first call of a process: least CPU time, page faults "
             "| later calls: least CPU time, page faults | extra time a fault |",
             "|---|---|---|---|"]
    for r in rows:
        first, later = r["first_least_ns"] * 1e-9, r["later_least_ns"] * 1e-9
        per_fault = (first - later) / max(r["first_page_faults"] - r["later_page_faults"], 1)
        lines.append(f"| {LABEL[r['method']]}, {dict(SHARES)[r['passing']]} | "
                     f"{fmt_time(first)}, {fmt_int(round(r['first_page_faults']))} | "
                     f"{fmt_time(later)}, {fmt_int(round(r['later_page_faults']))} | "
                     f"{fmt_time(per_fault)} |")
    return "\n".join(lines)


def page_faults_line(summary):
    """The most page faults any call of the suite took, with the heap warmed."""
    worst = max(row["page_faults"] for row in summary.values())
    return (f"With the heap warmed, no call of the suite's {len(summary)} cases took more than "
            f"{worst:g} page faults on average in any repetition (`page_faults` in `bench.csv`).")


def interval_note(summary):
    """How far the intervals reach, to say what they are for."""
    reach = [row["high_ns"] / row["least_ns"] - 1 for row in summary.values()]
    return (f"The intervals of the {len(reach)} cases' least times reach from {min(reach):.0%} "
            f"to {max(reach):.0%} above them, {numpy.median(reach):.1%} in the median case.")
