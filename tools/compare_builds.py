#!/usr/bin/env python3
"""Runs two builds of grade_class (and the benchmark program) over every gradebook given,
each under a set of option lists, and reports every case where their standard output,
standard error or exit status differ: the check that a change meant to move code alone
changed nothing a user sees.

    tools/compare_builds.py --old OLD_BUILD --new NEW_BUILD tests/data build/release/tests/hostile_workbooks

OLD_BUILD and NEW_BUILD are build directories holding grade_class and ext_main. Exits 1 when
any case differs, naming each."""
import argparse
import os
import re
import subprocess
import sys

# Option lists that reach each reader's choices: formats, decimal marks, empty cells,
# students who cannot be graded, the report's forms, a sheet, an encoding, threads.
OPTION_SETS = [
    [],
    ["--all"],
    ["--all", "--output=csv"],
    ["--missing=zero", "--all"],
    ["--missing=skip", "--incomplete=report", "--all"],
    ["--incomplete=report"],
    ["--input=plain"],
    ["--input=csv"],
    ["--decimal-comma"],
    ["--decimal-point"],
    ["--separator=;"],
    ["--sheet=Sheet2"],
    ["--encoding=UTF-16LE"],
    ["--encoding=ISO-8859-1", "--all"],
    ["--homework=HW*", "--all"],
    ["--name=Student", "--midterm=Midterm", "--final=Final"],
    ["--threads=1", "--all"],
    ["--threads=3", "--all"],
]


# The line grade_class ends standard error with after a report, from the build that added it,
# and the line it took the place of, which counted the students not graded.
SUMMARY = re.compile(rb"^grade_class: .*: (\d+ students?: \d+ pass, \d+ fail(, .*)?"
                     rb"|\d+ students? not graded, and not in the report)\n", re.M)


def run(program, args, stdin=None, summary=False):
    proc = subprocess.run([program] + args, stdin=stdin, capture_output=True, timeout=120)
    err = SUMMARY.sub(b"", proc.stderr) if summary else proc.stderr
    return proc.returncode, proc.stdout, err


def gradebooks(roots):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                yield os.path.join(folder, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--summary-added", action="store_true",
                        help="the new build says how many passed and failed after its report: "
                             "compare without that line")
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    summary = args.summary_added
    old = os.path.join(args.old, "grade_class")
    new = os.path.join(args.new, "grade_class")
    cases = differing = 0
    for path in gradebooks(args.inputs):
        for options in OPTION_SETS + [["--help"], ["--version"], ["--bogus"]]:
            cases += 1
            if run(old, options + [path], summary=summary) != run(new, options + [path],
                                                                   summary=summary):
                differing += 1
                print("differs: grade_class %s %s" % (" ".join(options), path))
        # The same bytes through a pipe, where a workbook is read whole first.
        for options in ([], ["--all"]):
            cases += 1
            with open(path, "rb") as a, open(path, "rb") as b:
                if run(old, options, a, summary=summary) != run(new, options, b, summary=summary):
                    differing += 1
                    print("differs: grade_class %s < %s" % (" ".join(options), path))
    # The benchmark: all but its last line, the elapsed time.
    cases += 1
    ext = [run(os.path.join(build, "ext_main"), []) for build in (args.old, args.new)]
    if ext[0][0] != ext[1][0] or ext[0][1].splitlines()[:-1] != ext[1][1].splitlines()[:-1]:
        differing += 1
        print("differs: ext_main")
    print("%d cases, %d differing" % (cases, differing))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
