#!/usr/bin/env python3
"""grade_class under limits on its address space: from 20 MB up, on 1, 2 and 8 threads and
the default count, on an ordinary class and on one that exact arithmetic decides. Every run
must print the whole report or say "out of memory" and exit 1, with nothing on standard
output; and at every limit where one thread succeeds, the default count succeeds too.
Exits non-zero on the first run that breaks that.

Usage: memory_caps.py --grade-class PATH [--work DIR]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

CAPS_MB = range(20, 42, 2)
THREADS = ["1", "2", "8", None]  # None: the default count


def ordinary_class(path, students):
    """Names of 3 to 12 letters, up to two decimals, about half failing (fixed seed)."""
    rng = random.Random(2026)
    with open(path, "w") as f:
        for _ in range(students):
            name = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 12)))
            scores = [f"{rng.uniform(20, 100):.2f}" for _ in range(2 + rng.randint(1, 10))]
            f.write(name + " " + " ".join(scores) + "\n")


def exact_class(path, students):
    """Every grade within the double's error of 60."""
    with open(path, "w") as f:
        for i in range(students):
            f.write(f"S{i % 1000} 60 60 59.9999999999999{i % 10}\n")


def run(program, threads, cap_mb, path):
    args = ["prlimit", f"--as={cap_mb * 1000 * 1000}", program]
    if threads is not None:
        args += ["--threads", threads]
    r = subprocess.run(args + [path], capture_output=True)
    return r.returncode, r.stdout, r.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grade-class", required=True, help="the grade_class program")
    parser.add_argument("--work", help="where to write the classes (default: a temporary directory)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        classes = {"ordinary": os.path.join(work, "ordinary.txt"),
                   "exact": os.path.join(work, "exact.txt")}
        ordinary_class(classes["ordinary"], 800_000)
        exact_class(classes["exact"], 200_000)
        bad = 0
        for kind, path in classes.items():
            r = subprocess.run([args.grade_class, path], capture_output=True)
            if r.returncode != 0 or not r.stdout:
                sys.exit(f"memory_caps: {kind}: grade_class failed without a limit: {r.stderr!r}")
            reference = r.stdout
            for cap in CAPS_MB:
                outcomes = {}
                for threads in THREADS:
                    status, out, err = run(args.grade_class, threads, cap, path)
                    if status == 0 and out == reference:
                        outcomes[threads] = "ok"
                    elif status == 1 and not out and err == b"grade_class: out of memory\n":
                        outcomes[threads] = "out of memory"
                    else:
                        outcomes[threads] = f"exit {status}, {len(out)} bytes out, {err[:80]!r}"
                        bad += 1
                if outcomes["1"] == "ok" and outcomes[None] != "ok":
                    bad += 1
                shown = ", ".join(f"{t or 'default'}: {o}" for t, o in outcomes.items())
                print(f"{kind} class, {cap} MB: {shown}")
        if bad:
            sys.exit(f"memory_caps: {bad} runs broke the rule")
        print("memory_caps: every run printed the whole report or said out of memory, and the "
              "default thread count succeeded wherever one thread did")


if __name__ == "__main__":
    main()
