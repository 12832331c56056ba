"""Your make bench beside the committed one. First what should hold on any machine (claims.py),
checked on your run; then the ratios the pages quote, which belong to the machine that made
them, yours beside the committed ones. Exits non-zero where a claim does not hold on your
run, or where your run has nothing to check."""
import os
import sys

from . import claims, data, tables
from .cases import LABEL, METHODS, RECORDS, SHARES
from .formats import fmt_int, fmt_ratio


def quoted_pairs():
    """Every time ratio the pages quote, as (what, first case, second case)."""
    for method, label, _ in METHODS:
        for share, share_label in SHARES:
            for n in tables.TIMED_SIZES:
                if method != "split_fails":
                    yield (f"{label}, {share_label}, {fmt_int(n)}: against split_fails",
                           (method, share, n), ("split_fails", share, n))
    for n in tables.LAYOUT_SIZES:
        yield (f"{LABEL['list_erase_scattered']} against walk order, half pass, {fmt_int(n)}",
               ("list_erase_scattered", "half", n), ("list_erase", "half", n))
    for record, label, _ in RECORDS[1:]:
        yield (f"{label} against Student_info, 2,048", (f"record_{record}", "all", 2048),
               ("record_student", "all", 2048))


def _least_ratio(bench, first, second):
    return bench[0][first]["least_ns"] / bench[0][second]["least_ns"]


def _table(header, rows):
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    return "\n".join("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip()
                     for row in [header] + rows)


def _claims(directory, bench):
    found = list(claims.time_claims(tables.least_times(bench[0])))
    counted = [os.path.join(directory, f) for f in ("instructions.csv", "moves.csv")]
    if all(os.path.exists(path) for path in counted):
        found += claims.count_claims(data.read_counts(directory), data.read_moves(directory))
    return {c.what: (c.figure, c.holds) for c in found}


def compare(baseline, contender):
    base, mine = data.read_bench(baseline), data.read_bench(contender)
    print(f"The committed run: {tables.machine_line(base[2])}.")
    print(f"Yours: {tables.machine_line(mine[2])}.\n")
    committed, yours = _claims(baseline, base), _claims(contender, mine)
    rows = [(claim, committed[claim][0] if claim in committed else "–", figure,
             "holds" if holds else "DOES NOT HOLD") for claim, (figure, holds) in yours.items()]
    if not rows:
        sys.exit(f"fails_study: {contender} has none of the cases the claims need")
    print("What should hold on any machine, checked on your run:\n")
    print(_table(("claim", "committed", "yours", ""), rows))
    pairs = [(what, a, b) for what, a, b in quoted_pairs()
             if {a, b} <= base[0].keys() and {a, b} <= mine[0].keys()]
    if pairs:
        print("\nThe committed machine's ratios, and yours (least CPU time, 95% intervals; "
              "another machine's caches and memory move them):\n")
        print(_table(("ratio", "committed", "yours", "yours / committed"), [
            (what, fmt_ratio(tables.compare(base, a, b)), fmt_ratio(tables.compare(mine, a, b)),
             f"×{_least_ratio(mine, a, b) / _least_ratio(base, a, b):.2f}")
            for what, a, b in pairs]))
    runs = min(row["runs"] for row in mine[0].values())
    if runs < 4:
        # Two samples of three are as far apart as they can be at p = 0.1.
        print(f"\nYour run timed each case {runs} times: with fewer than 4 a U test tells no "
              f"two cases apart at the 5% level.")
    failed = sum(1 for *_, verdict in rows if verdict != "holds")
    print(f"\n{len(rows) - failed} of the {len(rows)} claims for any machine hold on your run.")
    return 1 if failed else 0
