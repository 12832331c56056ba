#!/usr/bin/env python3
"""grade_class under limits on its address space.

Every limit is placed from the least at which one thread prints a class's whole report,
found by bisection to a page.

On an ordinary class, on one that exact arithmetic decides and on one of failing students
with long names, at limits from the least that grades a class of one student up to 12 MB
above the least the class needs, on 1, 2 and 8 threads and the default count: every run must
print the whole report or say "out of memory" and exit 1, with nothing on standard output;
and at every limit where one thread succeeds, the default count succeeds too.

On the class of long names and on one of near ties, at the least limit one thread needs and
at a few limits just above it, 2, 8 and 9999 threads must succeed in every run, as more
threads never make a class that one thread grades fail.

Exits non-zero if any run breaks a rule.

Usage: memory_caps.py --grade-class PATH [--work DIR]
"""
import argparse
import os
import random
import string
import subprocess
import sys
import tempfile

THREADS = ["1", "2", "8", None]  # None: the default count

PAGE = 4096
MB = 1000 * 1000
# Below the least limit one thread needs, the limits that divide the way down from it to the
# least a class of one student needs into four. Above it, a MB apart: what a helper leaves
# behind once it has stopped (a thread stack of the C library's default size is 8 MiB) makes
# more threads fail at limits over a span as wide as what the class's grading grows by.
BELOW_STEPS = 4
ABOVE_MB = range(1, 13)
# Above the least limit one thread needs: the same, a page, and up to a MiB.
ABOVE_LEAST = [0, PAGE, 64 << 10, 256 << 10, 1 << 20]
MORE_THREADS = ["2", "8", "9999"]
RUNS = 4  # at each limit, for each thread count: the threads' timing differs each run


def ordinary_class(path, students):
    """Names of 3 to 12 letters, up to two decimals, about half failing (fixed seed)."""
    rng = random.Random(2026)
    letters = string.ascii_lowercase
    with open(path, "w") as f:
        for _ in range(students):
            name = "".join(rng.choices(letters, k=rng.randint(3, 12)))
            scores = " ".join(f"{rng.uniform(20, 100):.2f}" for _ in range(2 + rng.randint(1, 10)))
            f.write(f"{name} {scores}\n")


def exact_class(path, students):
    """Every grade within the double's error of 60."""
    with open(path, "w") as f:
        for i in range(students):
            f.write(f"S{i % 1000} 60 60 59.9999999999999{i % 10}\n")


def long_name_class(path, students):
    """Every student failing, each with a name of 100 letters (fixed seed): the report
    grows as fast as the input is read."""
    rng = random.Random(300)
    letters = string.ascii_lowercase
    with open(path, "w") as f:
        for _ in range(students):
            f.write("".join(rng.choices(letters, k=100)) + " 10 20 30\n")


def near_tie_class(path, students):
    """One name, every grade a hair under 60, decided exactly."""
    with open(path, "w") as f:
        for i in range(students):
            f.write(f"S 60 60 59.9999999999999{i % 10}\n")


def run(program, threads, cap_bytes, path):
    args = ["prlimit", f"--as={cap_bytes}", program]
    if threads is not None:
        args += ["--threads", threads]
    r = subprocess.run(args + [path], capture_output=True)
    return r.returncode, r.stdout, r.stderr


def outcome(result, reference):
    status, out, err = result
    if status == 0 and out == reference:
        return "ok"
    if status == 1 and not out and err == b"grade_class: out of memory\n":
        return "out of memory"
    return f"exit {status}, {len(out)} bytes out, {err[:80]!r}"


def reference_report(program, kind, path):
    r = subprocess.run([program, path], capture_output=True)
    if r.returncode != 0 or not r.stdout:
        sys.exit(f"memory_caps: {kind}: grade_class failed without a limit: {r.stderr!r}")
    return r.stdout


def least_cap(program, path, reference, fails):
    """The least limit, to a page, at which one thread prints the whole report; fails is a
    limit at which it does not."""
    fits = fails + (64 << 20)
    if outcome(run(program, "1", fits, path), reference) != "ok":
        sys.exit(f"memory_caps: {path}: one thread fails with {fits} bytes")
    while fits - fails > PAGE:
        middle = (fails + fits) // 2 // PAGE * PAGE
        if outcome(run(program, "1", middle, path), reference) == "ok":
            fits = middle
        else:
            fails = middle
    return fits


def sweep_caps(program, kind, path, reference, least, floor):
    """The rules from floor, the least limit that grades a class of one student, to 12 MB
    above least; returns the number of runs that broke them."""
    caps = [floor + (least - floor) * step // BELOW_STEPS // PAGE * PAGE
            for step in range(BELOW_STEPS)]
    caps += [least] + [least + above * MB for above in ABOVE_MB]
    bad = 0
    for cap in caps:
        outcomes = {}
        for threads in THREADS:
            outcomes[threads] = outcome(run(program, threads, cap, path), reference)
            if outcomes[threads] not in ("ok", "out of memory"):
                bad += 1
        if outcomes["1"] == "ok" and outcomes[None] != "ok":
            bad += 1
        shown = ", ".join(f"{t or 'default'}: {o}" for t, o in outcomes.items())
        print(f"{kind} class, least limit for one thread {least} bytes {cap - least:+}: {shown}")
    return bad


def more_threads_at_least_cap(program, kind, path, reference, least):
    """More threads at and above the least limit one thread needs; returns the number of
    runs that did not print the whole report."""
    bad = 0
    for above in ABOVE_LEAST:
        cap = least + above
        shown = []
        for threads in ["1"] + MORE_THREADS:
            results = [outcome(run(program, threads, cap, path), reference) for _ in range(RUNS)]
            failed = [r for r in results if r != "ok"]
            bad += len(failed)
            shown.append(f"{threads}: {RUNS - len(failed)} of {RUNS} ok" +
                         (f" ({failed[0]})" if failed else ""))
        print(f"{kind} class, least limit for one thread {least} bytes + {above}: {', '.join(shown)}")
    return bad


# Each class, its size, and whether the limits are swept and more threads are run at the
# least limit. Long names make the report grow as fast as the class is read, so that what
# a helper leaves behind shows over the widest span of limits in the fewest bytes read.
CLASSES = [
    ("ordinary", ordinary_class, 50_000, True, False),
    ("exact", exact_class, 25_000, True, False),
    ("long-name", long_name_class, 40_000, True, True),
    ("near-tie", near_tie_class, 40_000, False, True),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grade-class", required=True, help="the grade_class program")
    parser.add_argument("--work", help="where to write the classes (default: a temporary directory)")
    args = parser.parse_args()
    program = args.grade_class
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        path = os.path.join(work, "class.txt")
        # Below the least limit that grades a class of one student, the program's own start
        # (its shared libraries, the C++ runtime's) runs out of room: the sweeps start there.
        with open(path, "w") as f:
            f.write("Ann 40 50 60\n")
        floor = least_cap(program, path, reference_report(program, "one student", path), 1 << 20)
        print(f"a class of one student: graded from {floor} bytes")
        broken = 0
        failed = 0
        for kind, make, students, swept, more_threads in CLASSES:
            make(path, students)
            reference = reference_report(program, kind, path)
            least = least_cap(program, path, reference, floor - PAGE)
            if swept:
                broken += sweep_caps(program, kind, path, reference, least, floor)
            if more_threads:
                failed += more_threads_at_least_cap(program, kind, path, reference, least)
        if broken:
            print(f"memory_caps: {broken} runs broke the rule", file=sys.stderr)
        else:
            print("memory_caps: every run printed the whole report or said out of memory, and "
                  "the default thread count succeeded wherever one thread did")
        if failed:
            print(f"memory_caps: {failed} runs with more threads failed where one thread fits",
                  file=sys.stderr)
        else:
            print("memory_caps: more threads succeeded at every limit from the least one thread "
                  "needs")
        if broken or failed:
            sys.exit(1)


if __name__ == "__main__":
    main()
