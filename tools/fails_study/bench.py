"""Runs the benchmark suite several times, each time over every case once in a fresh random
order, so that a slow spell of a shared machine spreads over all the cases instead of
landing on the repetitions of one; then merges the runs into one Google Benchmark JSON file
that holds every repetition."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

from .data import DataError, merge_runs

# The cost study's cases unless a filter says otherwise: the parse benchmarks run on their own.
DEFAULT_FILTER = "-Parse"


def positive(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not a positive whole number")
    return value


def parse(argv):
    parser = argparse.ArgumentParser(prog="run_bench", description=__doc__)
    parser.add_argument("--program", required=True, help="the benchmark suite (extract_bench)")
    parser.add_argument("--output", required=True, metavar="JSON", help="the merged results")
    parser.add_argument("--repetitions", type=positive, default=9, metavar="N",
                        help="runs of the whole suite (default 9)")
    parser.add_argument("--filter", default="", metavar="REGEX",
                        help="a Google Benchmark --benchmark_filter, taken as written; empty "
                        f"or absent, every case but the parse benchmarks ({DEFAULT_FILTER})")
    return parser.parse_args(argv)


def say(message):
    print(f"run_bench: {message}", file=sys.stderr, flush=True)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    start = time.monotonic()
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for k in range(1, args.repetitions + 1):
            if k > 1:
                left = round((time.monotonic() - start) * (args.repetitions - k + 1) / (k - 1))
                say(f"run {k} of {args.repetitions}, about {left // 60} min {left % 60} s left")
            else:
                say(f"run 1 of {args.repetitions}")
            path = os.path.join(work, f"run-{k}.json")
            command = [args.program, f"--benchmark_filter={args.filter or DEFAULT_FILTER}",
                       "--benchmark_enable_random_interleaving=true",
                       "--benchmark_min_time=0.05", f"--benchmark_out={path}",
                       "--benchmark_out_format=json"]
            # Google Benchmark prints each case as it ends: that is the progress within a run.
            try:
                status = subprocess.run(command).returncode
            except OSError as e:
                sys.exit(f"run_bench: cannot run {args.program}: {e}")
            if status != 0:
                sys.exit(f"run_bench: {args.program} failed (status {status}) on run {k}")
            paths.append(path)
        try:
            merged = merge_runs(paths)
        except DataError as e:
            sys.exit(f"run_bench: {e}")
        if not merged["benchmarks"]:
            sys.exit(f"run_bench: no case matches the filter '{args.filter or DEFAULT_FILTER}'")
        partial = args.output + ".part"
        with open(partial, "w") as f:
            json.dump(merged, f, indent=1)
            f.write("\n")
        os.replace(partial, args.output)
    say(f"wrote {args.output} ({args.repetitions} runs, {round(time.monotonic() - start)} s)")
    return 0
