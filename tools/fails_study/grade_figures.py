"""Measures grade_class on generated classes of each size given: wall and CPU time beside
its run on the same class written as CSV (with --missing skip, for the homework columns a
student left empty), its own single-thread run, the two-thread baseline program
(bench/grade_floor.cpp) and an awk + sort pipeline that computes the same report, all timed
side by side by hyperfine; peak
memory and page faults of each (GNU time); and grade_class's heap allocations per student
(valgrind, on the smallest class). Every tool's report is first checked to be byte for byte
grade_class's.

Writes hyperfine's results for each size (grade-times-N.json, every run's time) and
grade-memory.csv (tool,students,peak_kb,page_faults,allocations_per_student; peak_kb in
KiB, as GNU time gives it), keeping the rows of sizes not measured this time."""
import argparse
import csv
import os
import shlex
import subprocess
import sys
import tempfile

from .arguments import at_least
from .cases import TOOLS
from .classes import share_of_students, write_class, write_xlsx


class MeasureError(Exception):
    pass


def say(message):
    print(f"fails_study grade-figures: {message}", file=sys.stderr, flush=True)


def class_file(build, students, share, csv=False):
    path = os.path.join(build, f"class-{students}-{share}.{'csv' if csv else 'txt'}")
    if not os.path.exists(path):
        say(f"generating {path}")
        with open(path + ".part", "w") as out:
            write_class(out, students, float(share), progress=say, csv=csv)
        os.replace(path + ".part", path)
    return path


# The largest class also timed as an .xlsx workbook against its CSV: reading a workbook's XML
# costs more a student than the CSV, and the smaller classes show it well enough.
XLSX_MOST_STUDENTS = 100000


def workbook_file(build, students, share):
    path = os.path.join(build, f"class-{students}-{share}.xlsx")
    if not os.path.exists(path):
        say(f"generating {path}")
        write_xlsx(path + ".part", students, float(share))
        os.replace(path + ".part", path)
    return path


def commands(build, path, csv_path, xlsx_path=None):
    awk = (f"LC_ALL=C awk -f {shlex.quote(os.path.join(TOOLS, 'grade_class.awk'))} "
           f"{shlex.quote(path)} | LC_ALL=C sort -s -t ' ' -k1,1")
    program = os.path.join(build, "grade_class")
    return {
        "grade_class": [program, path],
        "grade_class, CSV": [program, "--missing", "skip", csv_path],
        "grade_class --threads 1": [program, "--threads", "1", path],
        "grade_floor": [os.path.join(build, "bench", "grade_floor"), path],
        "awk + sort": ["bash", "-c", awk],
        **({"grade_class, xlsx": [program, "--missing", "skip", xlsx_path]} if xlsx_path else {}),
    }


def gnu_time(argv):
    """Peak resident memory in KiB and minor page faults of one run."""
    with tempfile.NamedTemporaryFile("r") as log:
        subprocess.run(["/usr/bin/time", "-f", "%M %R", "-o", log.name] + argv,
                       stdout=subprocess.DEVNULL, check=True)
        peak, faults = log.read().split()[-2:]
    return int(peak), int(faults)


def allocations(program, path, students):
    run = subprocess.run(["valgrind", program, path], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    for line in run.stderr.splitlines():
        if "total heap usage:" in line:
            count = int(line.split("total heap usage:")[1].split("allocs")[0].replace(",", ""))
            return count / students
    raise MeasureError("valgrind gave no heap summary")


def measure(build, output, sizes, share):
    rows = []
    for step, students in enumerate(sizes, 1):
        say(f"[{step}/{len(sizes)}] {students:,} students")
        path = class_file(build, students, share)
        xlsx = workbook_file(build, students, share) if students <= XLSX_MOST_STUDENTS else None
        tools = commands(build, path, class_file(build, students, share, csv=True), xlsx)
        reference = subprocess.run(tools["grade_class"], capture_output=True, check=True).stdout
        for name, argv in tools.items():
            if subprocess.run(argv, capture_output=True, check=True).stdout != reference:
                raise MeasureError(f"{name} and grade_class disagree on {path}")
        say(f"[{step}/{len(sizes)}] the {len(tools)} reports agree; timing them side by side (hyperfine)")
        # Five runs at least, so that a U test can tell two tools apart.
        runs = "10" if students <= 1000000 else "5"
        times = os.path.join(output, f"grade-times-{students}.json")
        subprocess.run(["hyperfine", "-N", "--warmup", "1", "--runs", runs,
                        "--export-json", times]
                       + [arg for name in tools for arg in ("--command-name", name)]
                       + [shlex.join(argv) for argv in tools.values()],
                       stdout=sys.stderr, check=True)
        say(f"[{step}/{len(sizes)}] peak memory and page faults (GNU time)")
        per_student = ""
        if step == 1:
            say(f"[{step}/{len(sizes)}] heap allocations under valgrind")
            per_student = f"{allocations(tools['grade_class'][0], path, students):.4f}"
        for name, argv in tools.items():
            peak, faults = gnu_time(argv)
            rows.append({
                "tool": name, "students": students, "peak_kb": peak, "page_faults": faults,
                "allocations_per_student": per_student if name == "grade_class" else "",
            })
    memory = os.path.join(output, "grade-memory.csv")
    if os.path.exists(memory):
        with open(memory, newline="") as f:
            kept = [r for r in csv.DictReader(f) if int(r["students"]) not in sizes]
        rows = sorted(kept + rows, key=lambda r: int(r["students"]))
    with open(memory, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)


def parse(argv):
    parser = argparse.ArgumentParser(prog="fails_study grade-figures", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, metavar="DIR",
                        help="the release build, with grade_class and grade_floor (the baseline)")
    parser.add_argument("--output", required=True, metavar="DIR",
                        help="where the results go")
    parser.add_argument("--students", type=at_least(1, "a number of students"), nargs="+",
                        default=[100000, 1000000, 10000000], metavar="N",
                        help="the class sizes (default 100000 1000000 10000000)")
    parser.add_argument("--share", type=share_of_students, default=0.5, metavar="S",
                        help="the share of students passing (default 0.5)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    # The share as given names the class file, as make class names it.
    share = f"{args.share:g}"
    try:
        measure(args.build, args.output, args.students, share)
    except (MeasureError, OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"fails_study grade-figures: {e}")
    say(f"wrote grade-times-*.json and grade-memory.csv in {args.output}")
    return 0
