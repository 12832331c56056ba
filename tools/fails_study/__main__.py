"""python3 -m fails_study COMMAND ...: the cost study's one command, run with tools/ on the
Python path (PYTHONPATH=tools from the source tree, as the Makefile runs it). COMMAND --help
says what each takes."""
import argparse
import subprocess
import sys

from . import entry
from .arguments import positive
from .data import DataError

# Each command imports what it needs when it runs: make class and make instructions need
# no numpy or scipy.


def _summarise(argv):
    parser = argparse.ArgumentParser(
        prog="fails_study summarise",
        description="Summarises a Google Benchmark JSON run of the suite (extract_bench "
        "--benchmark_out) into bench.csv, a row a case, bench-runs.csv.gz, every "
        "repetition's time, and bench-context.json, the machine.")
    parser.add_argument("bench_json", metavar="JSON")
    parser.add_argument("--output", required=True, metavar="DIR")
    args = parser.parse_args(argv)
    from . import measure
    measure.summarise(args.bench_json, args.output)
    return 0


def _cold_heap(argv):
    parser = argparse.ArgumentParser(
        prog="fails_study cold-heap",
        description="Times the first calls of a few large cases in fresh processes, without "
        "the suite's warming of the heap, into DIR/cold-heap.csv.")
    parser.add_argument("--program", required=True, help="extract_bench")
    parser.add_argument("--output", required=True, metavar="DIR")
    args = parser.parse_args(argv)
    from . import measure
    measure.cold_heap(args.program, args.output)
    return 0


def _moves(argv):
    from . import instructions, measure
    parser = argparse.ArgumentParser(
        prog="fails_study moves",
        description="Runs bench/move_time, built on each standard library, and keeps the "
        "least time of each case with its interval in one CSV file.")
    parser.add_argument("--output", required=True, metavar="CSV")
    parser.add_argument("--program", required=True, action="append",
                        type=instructions.library_program, metavar="LIBRARY=PROGRAM",
                        help="move_time built against LIBRARY; may be repeated")
    parser.add_argument("--samples", type=positive, default=7, metavar="N",
                        help="calls of each case (default 7)")
    args = parser.parse_args(argv)
    measure.move_times(dict(args.program), args.output, args.samples)
    return 0


def _compare(argv):
    from . import compare
    parser = argparse.ArgumentParser(prog="fails_study compare", description=compare.__doc__)
    parser.add_argument("--baseline", default="docs/data", metavar="DIR",
                        help="the committed data (default docs/data)")
    parser.add_argument("--contender", required=True, metavar="DIR",
                        help="where your make bench left bench.csv (build/release)")
    args = parser.parse_args(argv)
    return compare.compare(args.baseline, args.contender)


def _docs(argv):
    parser = argparse.ArgumentParser(
        prog="fails_study docs",
        description="Draws the plots into PLOTS from the data in DATA, and rewrites each "
        "generated part of each page, the text between <!-- data:NAME --> and "
        "<!-- /data:NAME -->.")
    parser.add_argument("--data", required=True, metavar="DIR")
    parser.add_argument("--plots", required=True, metavar="DIR",
                        help="where the plots go (with --check, where they are compared)")
    parser.add_argument("--page", action="append", default=[], metavar="PAGE.md")
    parser.add_argument("--check", action="store_true",
                        help="change nothing; fail if a plot or a page differs from the data")
    args = parser.parse_args(argv)
    from . import study
    return study.docs(args.data, args.plots, args.page, args.check)


def _module_main(name):
    def run(argv):
        module = __import__(f"{__package__}.{name}", fromlist=["main"])
        return module.main(argv)
    return run


COMMANDS = {
    "summarise": (_summarise, "a Google Benchmark run into the study's summary files"),
    "cold-heap": (_cold_heap, "first calls of large cases in fresh processes"),
    "moves": (_moves, "the time of one move, and memmove's, on each library"),
    "instructions": (_module_main("instructions"), "instruction counts under callgrind"),
    "grade-figures": (_module_main("grade_figures"), "grade_class timed beside other tools"),
    "rule-figures": (_module_main("rule_figures"), "grade_class timed under a course's rule"),
    "workbook-figures": (_module_main("workbook_figures"),
                         "grade_class on a workbook timed beside other readers of workbooks"),
    "grade-instructions": (_module_main("grade_instructions"),
                           "two grade_class builds' instructions on the default path"),
    "class": (_module_main("classes"), "a generated class file on standard output"),
    "compare": (_compare, "your make bench beside the committed data"),
    "docs": (_docs, "the plots and the pages' generated parts from the data"),
}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        print("usage: python3 -m fails_study COMMAND [--help | ARGUMENTS]\n\ncommands:\n" +
              "\n".join(f"  {name:18} {what}" for name, (_, what) in COMMANDS.items()),
              file=sys.stderr)
        return 0 if sys.argv[1:] in (["--help"], ["-h"]) else 2
    try:
        return COMMANDS[sys.argv[1]][0](sys.argv[2:])
    except (DataError, OSError, subprocess.CalledProcessError) as e:
        # A file that cannot be read or written names itself; output with no name is
        # entry.run's.
        if isinstance(e, OSError) and e.filename is None:
            raise
        sys.exit(f"fails_study {sys.argv[1]}: {e}")


sys.exit(entry.run(main))
