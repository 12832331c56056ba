#!/usr/bin/env python3
"""Reads grade_class's --output csv back with Python's csv module and checks that it holds
the same names, grades and results as the text report of the same class, for the gradebook's
exports and for a class of names that need quoting, or a ' before them so that a spreadsheet
shows them as text rather than run them, or one more ' before a name that starts with its
own. Exits non-zero on any difference."""
import argparse
import csv
import io
import os
import subprocess
import sys
import tempfile

# Names a CSV writer must quote, and ones it must leave alone.
AWKWARD_NAMES = [
    'Smith, Jr., John', 'Robert "Bob" O\'Neil', '"', ',', 'Mary Ann', ' Ann ', 'Zoë',
    '李, 小龙', 'a;b', 'x""y', 'Ng',
    # A spreadsheet would take these for formulas.
    '=HYPERLINK("http://x","y")', '@SUM(A1)', '+cmd', '-1', '=1+2',
    # A name's own ', which a spreadsheet would hide: it must not read as a defused =1+2.
    "'=1+2", "'Bob",
]
# Written quoted, so that their spaces are theirs: a spreadsheet still runs a formula past
# leading spaces.
SPACED_NAMES = [' =1+2', '  -1', ' Ann']

# The first characters of a cell that a spreadsheet runs as a formula (OWASP's list).
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def run(program, args):
    done = subprocess.run([program] + args, capture_output=True)
    if done.returncode != 0:
        raise SystemExit(f"csv_round_trip: {args} exited {done.returncode}: "
                         f"{done.stderr.decode(errors='replace')}")
    return done.stdout.decode()


def text_rows(report, all_students):
    """The text report's lines as rows, as the CSV report should read back: the grade, and
    the result with --all, hold no space; a name a spreadsheet would run has a ' before it."""
    rows = []
    for line in report.splitlines():
        parts = line.rsplit(" ", 2 if all_students else 1)
        if parts[0].lstrip(" ").startswith(FORMULA_STARTS) or parts[0].startswith("'"):
            parts[0] = "'" + parts[0]
        rows.append(parts)
    return rows


def check(program, path, options, failures):
    for all_students in (False, True):
        extra = ["--all"] if all_students else []
        text = run(program, options + extra + [path])
        table = run(program, options + extra + ["--output=csv", path])
        read = list(csv.reader(io.StringIO(table, newline="")))
        header = ["name", "grade"] + (["result"] if all_students else [])
        want = [header] + text_rows(text, all_students)
        if read != want or not text:
            failures.append(f"{os.path.basename(path)} {options + extra}:\n  csv  {read}\n"
                            f"  text {want}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--grade-class", required=True)
    parser.add_argument("--gradebook", required=True, help="tests/data/gradebook")
    args = parser.parse_args()

    failures = []
    for export in ("en-US.csv", "de-DE.csv", "unicode.txt"):
        for missing in ("skip", "zero"):
            check(args.grade_class, os.path.join(args.gradebook, export),
                  ["--missing", missing], failures)

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "awkward.csv")
        with open(path, "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f, lineterminator="\n")
            writer.writerow(["Name", "Midterm", "Final", "HW 1", "HW 2"])
            for i, name in enumerate(AWKWARD_NAMES):
                writer.writerow([name, 30 + 5 * i, 50, "59.9999999999999", 40 + i])
        check(args.grade_class, path, [], failures)
        spaced = os.path.join(work, "spaced.csv")
        with open(spaced, "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f, lineterminator="\n", quoting=csv.QUOTE_ALL)
            writer.writerow(["Name", "Midterm", "Final", "HW 1"])
            for name in SPACED_NAMES:
                writer.writerow([name, 30, 50, 40])
        check(args.grade_class, spaced, [], failures)

    for failure in failures:
        print(f"csv_round_trip: differs: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
