"""The cost study from its data: the plots, and the generated parts of the pages."""
import argparse
import datetime
import os
import sys
import tempfile

from . import data, machines, plots, tables
from .model import least_memmove, memmove_bandwidth, time_per_move
from .pages import PageError, rewrite

DESCRIPTION = """Draws the cost study's plots (headline.svg, move_cost.svg, cache_layout.svg,
move_time.svg) into PLOTS from the data in DATA, and with --page rewrites each generated part
of the page, the text between <!-- data:NAME --> and <!-- /data:NAME -->. DATA holds
bench.json, bench-cold-heap.json and move-time.csv (make bench), instructions.csv, moves.csv
and cache.csv (make instructions), grade-times-N.json and grade-memory.csv (make
grade-figures), bench-later.json (make bench-later: the suite again on the idle machine, at
least an hour after make bench), and bench-loaded.json (make bench-loaded: the suite again,
beside a CPU-bound job on every core) and bench-loaded-nice0.json (the same with the suite at
the priority of the job beside it), and second-machine/ (bench.json, bench-later.json and
bench-loaded.json of another machine, and bench-loaded-2.json, bench-loaded-3.json, ... for
each loaded rerun made there again), whose parts say so where they are missing."""


def parse(argv):
    parser = argparse.ArgumentParser(prog="cost_study", description=DESCRIPTION)
    parser.add_argument("--data", required=True, metavar="DIR", help="the data's directory")
    parser.add_argument("--plots", required=True, metavar="DIR",
                        help="where the plots go (with --check, where they are compared)")
    parser.add_argument("--page", action="append", default=[], metavar="PAGE.md",
                        help="a page whose generated parts to rewrite; may be repeated")
    parser.add_argument("--check", action="store_true",
                        help="change nothing; fail if a plot or a page differs from the data")
    return parser.parse_args(argv)


def parts_and_plots(data_dir):
    """The pages' generated parts by name, the plots by file name (each a function of its
    output path and a scratch directory), and the range of the fitted cost of a move."""
    bench = os.path.join(data_dir, "bench.json")
    runs, bytes_per_student, context = load_session(data_dir)
    wall = data.load_bench(bench, "real_time")[0]
    cold = data.load_cold_heap(os.path.join(data_dir, "bench-cold-heap.json"))
    move_rows = data.load_move_time(os.path.join(data_dir, "move-time.csv"))
    fits = time_per_move(move_rows)
    bandwidth = memmove_bandwidth(move_rows)
    counts = data.load_counts(data_dir)
    moves = data.load_moves(data_dir)
    cache = data.load_cache(data_dir)
    model, low, high = tables.model_section(counts, moves)
    cost_table, costs = tables.move_cost_table(counts, moves, runs)
    parts = {
        "machine": f"The timings on these pages come from {machines.machine_line(context)}.",
        "headline": tables.headline_numbers(runs, counts),
        "summary": tables.summary_table(runs),
        "model": model,
        "move-cost": cost_table,
        "instructions": tables.instruction_table(counts),
        "time": tables.time_table(runs),
        "layout": tables.layout_table(runs, cache),
        "grade-figures": tables.grade_table(data_dir),
        "move-time": tables.move_time_tables(fits, bandwidth),
        "move-time-summary": tables.move_time_summary(fits, bandwidth),
        "memmove-spill": tables.memmove_spill(least_memmove(move_rows)),
        "anomalies": tables.anomaly_summary(cold),
        "cold-heap": tables.cold_heap_table(cold),
    }
    # The loaded reruns are made apart from make bench (make bench-loaded), and are not in
    # every data directory: the parts say so where they are missing.
    loaded = os.path.join(data_dir, "bench-loaded.json")
    parts["rerun"] = tables.rerun_table(runs, wall, data.load_bench(loaded)[0],
                                        data.load_bench(loaded, "real_time")[0]) \
        if os.path.exists(loaded) else "No loaded rerun in this data (bench-loaded.json)."
    parts["rerun-second-machine"] = second_machine_part(os.path.join(data_dir, "second-machine"))
    reruns = []
    for name in ("bench-loaded-nice0.json", "bench-loaded.json"):
        if os.path.exists(os.path.join(data_dir, name)):
            rerun, _, rerun_context = data.load_bench(os.path.join(data_dir, name))
            reruns.append((rerun_context.get("nice", 0), rerun))
    parts["priority"] = tables.priority_table(runs, reruns) if reruns else \
        "No loaded rerun in this data (bench-loaded.json)."
    drawn = {
        "headline.svg": lambda path, work: plots.headline_plot(runs, path, work),
        "move_cost.svg": lambda path, work: plots.move_cost_plot(costs, path, work),
        "cache_layout.svg": lambda path, work: plots.cache_plot(runs, bytes_per_student,
                                                                context, path, work),
        "move_time.svg": lambda path, work: plots.move_time_plot(fits, bandwidth, context,
                                                                 path, work),
    }
    return parts, drawn, (low, high)


def load_session(directory):
    """bench.json of directory, as data.load_bench gives it, with bench-later.json beside it as
    its other session where there is one (make bench-later): how far each ratio moves between
    sessions, which no single session can say."""
    runs, bytes_per_student, context = data.load_bench(os.path.join(directory, "bench.json"))
    later = os.path.join(directory, "bench-later.json")
    if os.path.exists(later):
        runs.others = [machines.load_other_session(later, context)]
    return runs, bytes_per_student, context


def second_machine_part(directory):
    """The same check on another machine: its idle run against each of its loaded reruns
    (bench.json, then bench-loaded.json, bench-loaded-2.json, ... in directory, with
    bench-later.json where there is one)."""
    idle = os.path.join(directory, "bench.json")
    loaded = [os.path.join(directory, "bench-loaded.json")]
    while os.path.exists(os.path.join(directory, f"bench-loaded-{len(loaded) + 1}.json")):
        loaded.append(os.path.join(directory, f"bench-loaded-{len(loaded) + 1}.json"))
    if not (os.path.exists(idle) and os.path.exists(loaded[0])):
        return f"No second machine in this data ({directory})."
    runs, _, context = load_session(directory)
    wall = data.load_bench(idle, "real_time")[0]
    part = f"On {machines.machine_line(context)}:"
    first_date = None
    for k, path in enumerate(loaded, 1):
        rerun, _, rerun_context = data.load_bench(path)
        if k == 1:
            first_date = started(rerun_context)
        else:
            later = started(rerun_context)
            part += (f"\n\nLoaded rerun {k}, beside the same jobs" +
                     (f", {(later - first_date).total_seconds() / 3600:.1f} hours after the "
                      f"first" if later and first_date else "") + ":")
        part += "\n\n" + tables.rerun_table(runs, wall, rerun,
                                             data.load_bench(path, "real_time")[0])
    return part


def started(context):
    """When a run began, as Google Benchmark's context gives it (with its offset from UTC, so
    that two such times subtract), or None."""
    try:
        began = datetime.datetime.fromisoformat(context["date"])
    except (KeyError, TypeError, ValueError):
        return None
    return began if began.tzinfo else None


def same_bytes(a, b):
    if not os.path.exists(b):
        return False
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    try:
        parts, drawn, (low, high) = parts_and_plots(args.data)
        stale = []
        with tempfile.TemporaryDirectory() as work:
            out_dir = work if args.check else args.plots
            os.makedirs(out_dir, exist_ok=True)
            for name, draw in drawn.items():
                draw(os.path.join(out_dir, name), work)
                committed = os.path.join(args.plots, name)
                if args.check and not same_bytes(os.path.join(out_dir, name), committed):
                    stale.append(committed)
            for page in args.page:
                if rewrite(page, parts, args.check) and args.check:
                    stale.append(page)
    except (data.DataError, PageError, OSError) as e:
        sys.exit(f"cost_study: {e}")
    if stale:
        sys.exit("cost_study: differs from what the data gives: " + ", ".join(stale)
                 + "; run 'make docs'")
    print(f"cost_study: a move costs {low:.1f} to {high:.1f} instructions in every quadratic "
          f"case of Student_info on libstdc++", file=sys.stderr)
    return 0
