"""Sets a make bench of your own beside the committed one, as Google Benchmark's compare.py
does for two runs: every time ratio the pages quote, in each run, and whether yours differs
significantly from the committed one: whether it lies outside the 95% interval that the
committed run gives for a rerun (stats.compare). Absolute times move from machine to
machine; the ratios are the claims."""
import argparse
import math
import sys

from .data import DataError, load_bench
from .formats import fmt_factor, fmt_interval, fmt_ratio
from .machines import differences, load_other_session
from .tables import compare, quoted_pairs, run_drift, runs_key, session_drift


def parse(argv):
    parser = argparse.ArgumentParser(prog="compare_bench", description=__doc__)
    parser.add_argument("--baseline", required=True, metavar="JSON",
                        help="the committed run (docs/data/bench.json)")
    parser.add_argument("--contender", required=True, metavar="JSON",
                        help="your run (build/release/bench.json from make bench)")
    parser.add_argument("--other-session", action="append", default=[], metavar="JSON",
                        help="another idle session of the baseline's machine "
                             "(docs/data/bench-later.json), which widens each interval to how "
                             "far the ratio moved between the sessions; may be repeated")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    try:
        base, _, base_context = load_bench(args.baseline)
        base.others = [load_other_session(path, base_context) for path in args.other_session]
        mine, _, my_context = load_bench(args.contender)
    except DataError as e:
        sys.exit(f"compare_bench: {e}")
    # The intervals say where a rerun on the committed machine falls; on another machine the
    # caches alone move a ratio, and "differs" would blame the code for the hardware.
    elsewhere = differences(base_context, my_context)
    if elsewhere:
        print("Your run is from another machine than the committed one (" + "; ".join(elsewhere)
              + "): the intervals are for a rerun on the committed machine, and a ratio outside "
              "one need not mean the code changed.\n")
    rows, differ, compared, floor = [], 0, 0, session_drift(base)
    for what, key, xs, ys in quoted_pairs(base):
        first, second = runs_key(key)
        if first not in mine or second not in mine:
            continue
        compared += 1
        committed = compare(base, xs, ys, key, floor)
        ratio, low, high, _ = committed
        yours = min(mine[first]) / min(mine[second])
        differs = not low <= yours <= high
        differ += differs
        rows.append((what, fmt_ratio(committed), fmt_interval(ratio, low, high),
                     fmt_factor(yours, ratio), f"×{yours / ratio:.2f}",
                     "differs" if differs else "same"))
    if not rows:
        sys.exit(f"compare_bench: {args.contender} has none of the cases the pages quote")
    widths = [max(len(r[i]) for r in rows + [HEADER]) for i in range(len(HEADER))]
    for row in [HEADER] + rows:
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
    print(f"\n{compared} ratios compared; {differ} of yours lie outside the committed 95% rerun "
          f"interval, so differ significantly (least process CPU time of each case).")
    # A least time of fewer runs lies higher: a short run differs more often by that alone.
    runs_mine, runs_base = (min(len(v) for v in r.values()) for r in (mine, base))
    if runs_mine < runs_base:
        print(f"Your run timed each case {runs_mine} times, the committed one {runs_base}: the "
              f"least of fewer runs lies further above the machine's floor, and more of yours "
              f"differ for that alone.")
    # The intervals assume a rerun as steady as the committed session: say how steady the
    # user's was, before "differs" is read as the code's doing.
    mine_drift, base_drift = run_drift(mine), run_drift(base)
    if mine_drift > 0 and base_drift > 0:
        print(f"Each interval reaches at least as far as the committed ratios drifted from the "
              f"first half of their runs to the second, ±{math.exp(base_drift) - 1:.1%} (95th "
              f"percentile); yours drifted ±{math.exp(mine_drift) - 1:.1%}" +
              (", so the intervals assume a steadier machine than yours was."
               if mine_drift > base_drift else "."))
    return 0


HEADER = ("ratio", "as the pages quote it", "committed, rerun interval", "yours",
          "yours / committed", "")
