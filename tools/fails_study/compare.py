"""Sets a make bench of your own beside the committed one, as Google Benchmark's compare.py
does for two runs: every time ratio the pages quote, in each run, and whether the two
differ significantly (a 95% bootstrap interval of the ratio of the two ratios that
excludes 1). Absolute times move from machine to machine; the ratios are the claims."""
import argparse
import sys

from .data import DataError, load_bench
from .formats import fmt_ratio
from .stats import compare, compare_ratios
from .tables import quoted_pairs, runs_key


def parse(argv):
    parser = argparse.ArgumentParser(prog="compare_bench", description=__doc__)
    parser.add_argument("--baseline", required=True, metavar="JSON",
                        help="the committed run (docs/data/bench.json)")
    parser.add_argument("--contender", required=True, metavar="JSON",
                        help="your run (build/release/bench.json from make bench)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    try:
        base = load_bench(args.baseline)[0]
        mine = load_bench(args.contender)[0]
    except DataError as e:
        sys.exit(f"compare_bench: {e}")
    rows, differ, compared = [], 0, 0
    for what, key, xs, ys in quoted_pairs(base):
        first, second = runs_key(key)
        if first not in mine or second not in mine:
            continue
        compared += 1
        committed = compare(xs, ys, key)
        yours = compare(mine[first], mine[second], key)
        value, low, high, differs = compare_ratios((mine[first], mine[second]), (xs, ys), key)
        differ += differs
        rows.append((what, fmt_ratio(committed), fmt_ratio(yours),
                     f"×{value:.2f} ({low:.2f}–{high:.2f})", "differs" if differs else "same"))
    if not rows:
        sys.exit(f"compare_bench: {args.contender} has none of the cases the pages quote")
    widths = [max(len(r[i]) for r in rows + [HEADER]) for i in range(len(HEADER))]
    for row in [HEADER] + rows:
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
    print(f"\n{compared} ratios compared; {differ} differ significantly from the committed run "
          f"(least process CPU time of each case; yours / committed, 95% bootstrap interval).")
    return 0


HEADER = ("ratio", "committed", "yours", "yours / committed", "")
