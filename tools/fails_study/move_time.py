"""Runs bench/move_time, built on each standard library, and keeps its rows in one CSV file:
the time of extract_fails on each kind of record at n and 2n, at each cache level, and
memmove's over the same bytes."""
import argparse
import os
import subprocess
import sys

from .arguments import positive
from .instructions import library_program

SAMPLES = 7


def parse(argv):
    parser = argparse.ArgumentParser(prog="time_moves", description=__doc__)
    parser.add_argument("--output", required=True, metavar="CSV", help="the rows of every run")
    parser.add_argument("--program", required=True, action="append", type=library_program,
                        metavar="LIBRARY=PROGRAM",
                        help="move_time built against LIBRARY; may be repeated")
    parser.add_argument("--samples", type=positive, default=SAMPLES, metavar="N",
                        help=f"calls of each case (default {SAMPLES})")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    header, rows = None, []
    for library, program in args.program:
        print(f"time_moves: {library} ({program}), {args.samples} samples", file=sys.stderr,
              flush=True)
        try:
            result = subprocess.run([program, "--samples", str(args.samples)],
                                    capture_output=True, text=True)
        except OSError as e:
            sys.exit(f"time_moves: cannot run {program}: {e}")
        lines = result.stdout.splitlines()
        if result.returncode != 0 or len(lines) < 2:
            sys.exit(f"time_moves: {program} failed (status {result.returncode}):\n"
                     f"{result.stderr}")
        if header not in (None, lines[0]):
            sys.exit(f"time_moves: {program} writes other columns: {lines[0]}")
        header = lines[0]
        if any(f",{library}," not in line for line in lines[1:]):
            sys.exit(f"time_moves: {program} is not built on {library}")
        rows += lines[1:]
    partial = args.output + ".part"
    with open(partial, "w") as f:
        f.write("\n".join([header] + rows) + "\n")
    os.replace(partial, args.output)
    print(f"time_moves: wrote {args.output} ({len(rows)} rows)", file=sys.stderr)
    return 0
