"""The cost study's plots and the generated parts of its pages, from the data alone."""
import os
import sys
import tempfile

from . import data, plots, tables
from .measure import COLD_HEAP
from .model import least_memmove, memmove_bandwidth, time_per_move
from .pages import PageError, rewrite

PLOTS = ["headline.svg", "move_cost.svg", "cache_layout.svg", "move_time.svg"]


def parts_and_plots(data_dir):
    """The pages' generated parts by name, the plots by file name (each a function of its
    output path and a scratch directory), and the range of the fitted cost of a move."""
    bench = data.read_bench(data_dir)
    summary, _, context = bench
    move_rows = data.read_csv(os.path.join(data_dir, "move-time.csv"),
                              ["n", "passing", "moves", "bytes", "samples"],
                              ["least_ns", "low_ns", "high_ns"])
    fits, bandwidth = time_per_move(move_rows), memmove_bandwidth(move_rows)
    counts, moves = data.read_counts(data_dir), data.read_moves(data_dir)
    cache = data.read_csv(os.path.join(data_dir, "cache.csv"), ["n", "d1_misses", "ll_misses"])
    cold = data.read_csv(os.path.join(data_dir, "cold-heap.csv"), ["n", "processes"],
                         COLD_HEAP[4:])
    model, low, high = tables.model_section(counts, moves)
    cost_table, costs = tables.move_cost_table(counts, moves, bench)
    least = tables.least_times(summary)
    parts = {
        "machine": tables.machine_part(context),
        "headline": tables.headline(bench, counts),
        "summary": tables.summary_table(bench),
        "anywhere": tables.claims_table(bench, counts, moves),
        "model": model,
        "move-cost": cost_table,
        "instructions": tables.instruction_table(counts),
        "time": tables.time_table(bench),
        "intervals": tables.interval_note(summary),
        "layout": tables.layout_table(bench, cache),
        "grade-figures": tables.grade_table(data_dir),
        "rule-figures": tables.rule_table(data_dir),
        "workbook-figures": tables.workbook_table(data_dir),
        "page-times": tables.page_times(data_dir),
        "move-time": tables.move_time_tables(fits, bandwidth),
        "move-time-summary": tables.move_time_summary(fits, bandwidth),
        "memmove-spill": tables.memmove_spill(least_memmove(move_rows)),
        "cold-heap": tables.cold_heap_table(cold),
        "page-faults": tables.page_faults_line(summary),
    }
    drawn = {
        "headline.svg": lambda path, work: plots.headline_plot(least, path, work),
        "move_cost.svg": lambda path, work: plots.move_cost_plot(costs, path, work),
        "cache_layout.svg": lambda path, work: plots.cache_plot(summary, context, path, work),
        "move_time.svg": lambda path, work: plots.move_time_plot(fits, bandwidth, context,
                                                                 path, work),
    }
    return parts, drawn, (low, high)


def _same_bytes(a, b):
    if not os.path.exists(b):
        return False
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def docs(data_dir, plot_dir, pages, check):
    """Draws the plots into plot_dir and rewrites the pages' generated parts; with check,
    changes nothing and fails where a plot or a page differs from what the data gives."""
    parts, drawn, (low, high) = parts_and_plots(data_dir)
    stale = []
    with tempfile.TemporaryDirectory() as work:
        out_dir = work if check else plot_dir
        os.makedirs(out_dir, exist_ok=True)
        for name, draw in drawn.items():
            draw(os.path.join(out_dir, name), work)
            if check and not _same_bytes(os.path.join(out_dir, name),
                                         os.path.join(plot_dir, name)):
                stale.append(os.path.join(plot_dir, name))
        for page in pages:
            if rewrite(page, parts, check) and check:
                stale.append(page)
    if stale:
        sys.exit("fails_study: differs from what the data gives: " + ", ".join(stale)
                 + "; run 'make docs'")
    print(f"fails_study: a move costs {low:.1f} to {high:.1f} instructions in every quadratic "
          f"case of Student_info on libstdc++", file=sys.stderr)
    return 0
