#!/usr/bin/env python3
"""Runs grade_class on every gradebook of each data directory that holds an expected.json,
with the options it gives (tests/oracle/write_expected.py wrote them), and --rule=FILE where a
case names a course's rule file, and checks each run whole: standard output byte for byte,
the exit status, and that standard error names every row left out and every student not
graded. Exits non-zero on any difference."""
import argparse
import json
import os
import subprocess
import sys

# Ends a run that never does: a hang, not a slow machine.
TIMEOUT = 600


def first_difference(got, want):
    """The first line where two outputs differ, both sides shown."""
    got_lines, want_lines = got.splitlines(True), want.splitlines(True)
    for k in range(max(len(got_lines), len(want_lines))):
        g = got_lines[k] if k < len(got_lines) else None
        w = want_lines[k] if k < len(want_lines) else None
        if g != w:
            def shown(line):
                return "nothing" if line is None else repr(line.decode("utf-8", "replace"))
            return f"line {k + 1}: got {shown(g)}, want {shown(w)}"
    return "same lines, different bytes"


def check(program, directory, case):
    """The faults of one run, as lines; none when it does what the case says."""
    path = os.path.join(directory, case["input"])
    want = b""
    if case["stdout"]:
        with open(os.path.join(directory, case["stdout"]), "rb") as f:
            want = f.read()
    rule = [f"--rule={os.path.join(directory, case['rule'])}"] if case.get("rule") else []
    try:
        done = subprocess.run([program] + case["options"] + rule + [path], capture_output=True,
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return [f"still running after {TIMEOUT} s"]
    faults = []
    if done.returncode != case["status"]:
        faults.append(f"exit status {done.returncode}, want {case['status']}")
    if done.stdout != want:
        faults.append("standard output differs: " + first_difference(done.stdout, want))
    err = done.stderr.decode("utf-8", errors="replace")
    for what, key in (("the row left out", "left_out"), ("the student not graded",
                                                          "not_graded")):
        for row in case[key]:
            if row["name"] and row["name"] not in err:
                faults.append(f"standard error does not name {what} '{row['name']}' "
                              f"(line {row['line']})")
    for text in case["stderr_mentions"]:
        if text not in err:
            faults.append(f"standard error does not hold '{text}'")
    if faults and err:
        shown = err if len(err) <= 600 else err[:600] + "..."
        faults.append("standard error was: " + shown.rstrip("\n").replace("\n", "\n    "))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--grade-class", required=True, metavar="PATH")
    parser.add_argument("--data", required=True, metavar="DIR", help="tests/data")
    parser.add_argument("--only", metavar="NAME", action="append",
                        help="this directory of DIR only (may be repeated)")
    args = parser.parse_args()
    names = args.only or sorted(n for n in os.listdir(args.data)
                                if os.path.exists(os.path.join(args.data, n, "expected.json")))
    runs = failed = 0
    for name in names:
        directory = os.path.join(args.data, name)
        with open(os.path.join(directory, "expected.json"), encoding="utf-8") as f:
            cases = json.load(f)["cases"]
        for case in cases:
            runs += 1
            faults = check(args.grade_class, directory, case)
            rule = [f"--rule={case['rule']}"] if case.get("rule") else []
            label = f"{name}/{case['input']} {' '.join(case['options'] + rule)}".rstrip()
            if faults:
                failed += 1
                print(f"check_fixtures: FAIL {label}")
                for fault in faults:
                    print(f"    {fault}")
            else:
                print(f"check_fixtures: ok {label}")
    if runs == 0:
        print("check_fixtures: no cases found", file=sys.stderr)
        return 1
    print(f"check_fixtures: {runs - failed} of {runs} runs as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
