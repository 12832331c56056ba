"""Runs the benchmark suite several times, each time over every case once in a fresh random
order, so that a slow spell of a shared machine spreads over all the cases instead of
landing on the repetitions of one; then merges the runs into one Google Benchmark JSON file
that holds every repetition. With --cold-heap it instead runs a few large cases each in
processes of their own, without the suite's warming of the heap, three calls a process:
the first call of each pays the page faults of memory the process has never touched. With
--beside-load it runs the suite beside a CPU-bound job on every core (`yes > /dev/null`),
the busy machine the study's estimator has to hold on."""
import argparse
import ctypes
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from .arguments import positive
from .data import DataError, merge_runs

# The cost study's cases unless a filter says otherwise: the parse benchmarks run on their own.
DEFAULT_FILTER = "-Parse"
REPETITIONS = 20

# The cases whose first call in a process faults in most memory, and a linear one beside.
COLD_HEAP_CASES = ["BM_deque_front_insert/none_pass/1048576/",
                   "BM_deque_front_insert/all_pass/1048576/",
                   "BM_split_fails/none_pass/1048576/", "BM_split_fails/all_pass/1048576/"]
COLD_HEAP_PROCESSES = 3


def parse(argv):
    parser = argparse.ArgumentParser(prog="run_bench", description=__doc__)
    parser.add_argument("--program", required=True, help="the benchmark suite (extract_bench)")
    parser.add_argument("--output", required=True, metavar="JSON", help="the merged results")
    parser.add_argument("--repetitions", type=positive, default=REPETITIONS, metavar="N",
                        help=f"runs of the whole suite (default {REPETITIONS})")
    parser.add_argument("--filter", default="", metavar="REGEX",
                        help="a Google Benchmark --benchmark_filter, taken as written; empty "
                        f"or absent, every case but the parse benchmarks ({DEFAULT_FILTER})")
    parser.add_argument("--beside-load", action="store_true",
                        help="keep every core busy with `yes > /dev/null` while the suite runs")
    parser.add_argument("--cold-heap", action="store_true",
                        help="time the first calls of a few large cases in fresh processes "
                        "instead (--repetitions and --filter are then ignored)")
    return parser.parse_args(argv)


def say(message):
    print(f"run_bench: {message}", file=sys.stderr, flush=True)


def write_json(data, output):
    partial = output + ".part"
    try:
        with open(partial, "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
        os.replace(partial, output)
    except OSError as e:
        sys.exit(f"run_bench: cannot write {output}: {e}")


def processor():
    """The processor's model as Linux names it, or "" where it does not: Google Benchmark
    records the caches and the clock, and two machines can share those."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name":
                    return value.strip()
    except OSError:
        pass
    return ""


def run_program(command, program, what):
    try:
        status = subprocess.run(command).returncode
    except OSError as e:
        sys.exit(f"run_bench: cannot run {program}: {e}")
    if status != 0:
        sys.exit(f"run_bench: {program} failed (status {status}) on {what}")


def cold_heap(args, nice):
    """Each case of COLD_HEAP_CASES in COLD_HEAP_PROCESSES processes, three calls each."""
    merged = None
    with tempfile.TemporaryDirectory() as work:
        for case in COLD_HEAP_CASES:
            for process in range(COLD_HEAP_PROCESSES):
                say(f"{case} process {process + 1} of {COLD_HEAP_PROCESSES}")
                path = os.path.join(work, "run.json")
                run_program([args.program, "--cold_heap", f"--benchmark_filter=^{case}",
                             "--benchmark_repetitions=3", "--benchmark_min_time=0.05",
                             f"--benchmark_out={path}", "--benchmark_out_format=json"],
                            args.program, case)
                with open(path) as f:
                    run = json.load(f)
                if merged is None:
                    merged = {"context": run["context"], "benchmarks": []}
                for b in run["benchmarks"]:
                    if b.get("run_type") == "iteration":
                        merged["benchmarks"].append(dict(b, process=process))
    merged["context"].update(nice=nice, processor=processor())
    write_json(merged, args.output)
    say(f"wrote {args.output}")
    return 0


# The suite runs at the highest priority it may take, so that other work on the machine
# rarely takes its core in the middle of a call: a call of a second, interrupted every few
# milliseconds, refills its caches each time and times up to a third slower.
PRIORITY = -20


def _die_with_parent():
    """In a load job: the kernel kills it if run_bench dies, however run_bench dies."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start_load():
    """One CPU-bound process a core, at the priority run_bench was started with; the caller
    stops them."""
    try:
        return [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL, preexec_fn=_die_with_parent)
                for _ in range(os.cpu_count() or 1)]
    except OSError as e:
        sys.exit(f"run_bench: cannot start the load: {e}")


def raise_priority():
    """Raises this process's priority, which the suite's runs inherit, to PRIORITY where the
    system allows it (root, or CAP_SYS_NICE); returns the nice value the suite runs at."""
    try:
        os.setpriority(os.PRIO_PROCESS, 0, PRIORITY)
    except OSError:
        say(f"cannot raise the suite's priority to nice {PRIORITY} (it needs root or "
            "CAP_SYS_NICE): other work on the machine will slow the longer cases")
    return os.getpriority(os.PRIO_PROCESS, 0)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    # Find out now, not after the runs, that the results have nowhere to go.
    where = os.path.dirname(os.path.abspath(args.output))
    if not os.path.isdir(where) or not os.access(where, os.W_OK):
        sys.exit(f"run_bench: cannot write {args.output}: {where} is not a writable directory")
    # A plain kill ends run_bench through its clean-up, like an interrupt.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    load = start_load() if args.beside_load else []
    if load:
        say(f"{len(load)} CPU-bound jobs (yes > /dev/null) run beside the suite")
    try:
        nice = raise_priority()
        return cold_heap(args, nice) if args.cold_heap else run_suite(args, nice)
    finally:
        for job in load:
            job.kill()
            job.wait()


def run_suite(args, nice):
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
            run_program(command, args.program, f"run {k}")
            paths.append(path)
        try:
            merged = merge_runs(paths)
        except DataError as e:
            sys.exit(f"run_bench: {e}")
        if not merged["benchmarks"]:
            sys.exit(f"run_bench: no case matches the filter '{args.filter or DEFAULT_FILTER}'")
        merged["context"].update(nice=nice, beside_load=args.beside_load, processor=processor())
        write_json(merged, args.output)
    say(f"wrote {args.output} ({args.repetitions} runs, {round(time.monotonic() - start)} s)")
    return 0
