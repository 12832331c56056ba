"""Counts, under callgrind, the instructions two builds of grade_class run on the default
path (no rule, one thread) over the generated class of make class and the same students as
CSV (make class-csv, graded with --missing skip), and prints each count and the second
build's against the first. Counts do not depend on the machine's load: the same binary gives
the same count in every run from the same environment (whose size moves it by a few thousand
instructions of hundreds of millions). The two builds' reports must be byte for byte the
same."""
import argparse
import re
import subprocess
import sys

from .arguments import at_least
from .classes import share_of_students
from .grade_figures import class_file

_COLLECTED = re.compile(r"Collected\s*:\s*([\d,]+)")


class CountError(Exception):
    pass


def count(program, argv):
    """The instructions callgrind counts in one run of program with argv, and its report."""
    run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                          program] + argv, capture_output=True)
    stderr = run.stderr.decode(errors="replace")
    if run.returncode != 0:
        raise CountError(f"{program} {' '.join(argv)} failed ({run.returncode}):\n"
                         + stderr[-2000:])
    found = _COLLECTED.findall(stderr)
    if len(found) != 1:
        raise CountError(f"callgrind gave no single count for {program}:\n{stderr[-2000:]}")
    return int(found[0].replace(",", "")), run.stdout


def parse(argv):
    parser = argparse.ArgumentParser(prog="fails_study grade-instructions", description=__doc__)
    parser.add_argument("--before", required=True, metavar="PROGRAM",
                        help="the grade_class counted first")
    parser.add_argument("--after", required=True, metavar="PROGRAM",
                        help="the grade_class counted against it")
    parser.add_argument("--classes", required=True, metavar="DIR",
                        help="where the class files are, or are written (build/release, "
                        "where make class writes them)")
    parser.add_argument("--students", type=at_least(1, "a number of students"),
                        default=100000, metavar="N", help="the class size (default 100000)")
    parser.add_argument("--share", type=share_of_students, default=0.5, metavar="S",
                        help="the share of students passing (default 0.5)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    share = f"{args.share:g}"
    rows = []
    try:
        for label, csv, options in (("plain", False, []), ("CSV", True, ["--missing", "skip"])):
            path = class_file(args.classes, args.students, share, csv=csv)
            argv = ["--threads", "1"] + options + [path]
            before, report = count(args.before, argv)
            after, other = count(args.after, argv)
            if report != other:
                raise CountError(f"the two builds' reports on {path} differ")
            rows.append((f"{label}, {args.students:,} students", before, after))
    except (CountError, OSError) as e:
        sys.exit(f"fails_study grade-instructions: {e}")
    print(f"before: {args.before}\nafter:  {args.after}")
    print(f"{'class':28} {'before':>15} {'after':>15} {'after/before':>13}")
    for label, before, after in rows:
        print(f"{label:28} {before:>15,} {after:>15,} {after / before:>13.4f}")
    return 0
