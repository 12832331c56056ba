"""Times grade_class on one generated class saved three ways, as CSV (make class-csv's file),
as an .xlsx workbook and as an .ods workbook, beside other programs that read workbooks, each
reading the same .xlsx (and the .ods, where it can) as fast as it allows: xlsx2csv to CSV,
R's readxl, openpyxl (read-only, values only) and pandas (openpyxl for .xlsx, odfpy for .ods)
into memory, and SheetJS on Node.js to CSV. Every command is one process from its start to
its exit, so an interpreter's startup and its loading of the reader are part of that reader's
time, as grade_class's loading is part of its own.

grade_class's three reports (--missing skip, every thread) must first be byte for byte the
same, and each other reader must give the class: the CSV's cells, number for number, or as
many rows and columns as the class has. Then hyperfine times every command side by side (no
shell, a warmup run, RUNS runs each), with the machine's load average (uptime) before and
after; and callgrind counts the instructions grade_class --threads 1 runs on each of the three
files, a student. pandas on the .ods (odfpy) takes minutes a read: its check run alone is
timed.

Writes workbook-times-N.json: hyperfine's results (every run's time), the command each is
measured against, the check run's time of what hyperfine does not time, the commands as the
docs show them, the load, the machine, every reader's version and grade_class's instruction
counts."""
import argparse
import collections
import csv
import json
import os
import platform
import shlex
import shutil
import subprocess
import sys
import time

from .arguments import at_least
from .cases import TOOLS
from .classes import share_of_students, write_ods
from .grade_figures import class_file, workbook_file
from .grade_instructions import CountError, count

PEERS = os.path.join(TOOLS, "peers")
PYTHON = "/usr/bin/python3"
RSCRIPT = "/usr/bin/Rscript"

# The command every other is measured against, and the one each of grade_class's workbook
# runs is measured against as well.
BASE, CSV_RUN = "grade_class, .xlsx", "grade_class, .csv"
# The installed Debian packages whose versions go with the figures.
DEBIAN = ["xlsx2csv", "r-cran-readxl", "r-base-core", "python3-openpyxl", "python3-pandas",
          "python3-odf", "python3.11", "nodejs"]


# A command, what its output is checked by: "report" (grade_class's), "csv" (the class's
# cells) or "shape" (the rows and columns it prints), the rows the shape counts beside the
# students (openpyxl's take in the header), and whether hyperfine times it: pandas on the
# .ods, through odfpy, takes minutes and gigabytes a read, and is timed once, in its check.
Command = collections.namedtuple("Command", "argv check extra timed")


class MeasureError(Exception):
    pass


def say(message):
    print(f"fails_study workbook-figures: {message}", file=sys.stderr, flush=True)


def ods_file(directory, students, share):
    path = os.path.join(directory, f"class-{students}-{share}.ods")
    if not os.path.exists(path):
        say(f"generating {path}")
        write_ods(path + ".part", students, float(share))
        os.replace(path + ".part", path)
    return path


def commands(program, files):
    """Each Command by name."""
    found = {}
    for kind in ("csv", "xlsx", "ods"):
        found[f"grade_class, .{kind}"] = Command([program, "--missing", "skip", files[kind]],
                                                 "report", 0, True)
    found["xlsx2csv, .xlsx"] = Command(["xlsx2csv", files["xlsx"]], "csv", 0, True)
    found["readxl, .xlsx"] = Command([RSCRIPT, os.path.join(PEERS, "read_readxl.R"),
                                      files["xlsx"]], "shape", 0, True)
    found["openpyxl, .xlsx"] = Command([PYTHON, os.path.join(PEERS, "read_openpyxl.py"),
                                        files["xlsx"]], "shape", 1, True)
    for kind in ("xlsx", "ods"):
        found[f"pandas, .{kind}"] = Command([PYTHON, os.path.join(PEERS, "read_pandas.py"),
                                             files[kind]], "shape", 0, kind == "xlsx")
    for kind in ("xlsx", "ods"):
        found[f"SheetJS, .{kind}"] = Command(["node", os.path.join(PEERS, "sheet_to_csv.mjs"),
                                              files[kind]], "csv", 0, True)
    return found


def against(names):
    """The commands each is measured against: grade_class on the .xlsx for every other, and
    grade_class on the CSV for its runs on the workbooks."""
    found = {name: ([] if name == BASE else [BASE])
             + ([CSV_RUN] if name in (BASE, "grade_class, .ods") else []) for name in names}
    return {name: bases for name, bases in found.items() if bases}


def shown(argv, program, directory):
    """A command as the docs show it: grade_class by its name, the readers' scripts under
    tools/, the class files by their names."""
    words = []
    for word in argv:
        if word == program:
            word = "grade_class"
        elif word.startswith(PEERS + os.sep):
            word = "tools/peers/" + os.path.basename(word)
        elif word in (PYTHON, RSCRIPT):
            word = os.path.basename(word)
        elif os.path.dirname(word) == directory:
            word = os.path.basename(word)
        words.append(word)
    return shlex.join(words)


def _cells(row):
    """A CSV row's cells, with the empty cells at its end left off (xlsx2csv leaves them
    out), each number as a float so that 54.0 and 54 are the same cell."""
    while row and row[-1] == "":
        row = row[:-1]
    found = []
    for cell in row:
        try:
            found.append(float(cell))
        except ValueError:
            found.append(cell)
    return found


def check_csv(name, text, class_rows):
    rows = list(csv.reader(text.splitlines()))
    if len(rows) != len(class_rows):
        raise MeasureError(f"{name} gave {len(rows)} rows, not the class's {len(class_rows)}")
    for line, (got, want) in enumerate(zip(rows, class_rows), 1):
        if _cells(got) != _cells(want):
            raise MeasureError(f"{name}, row {line}: {got} is not the class's {want}")


def check_outputs(tools, students, csv_path):
    """Every command runs; grade_class's three reports are byte for byte the same, and each
    other reader gives the class. The seconds of each check run on the wall clock."""
    with open(csv_path, newline="") as f:
        class_rows = list(csv.reader(f))
    width = max(len(r) for r in class_rows)
    reports, seconds = {}, {}
    for name, (argv, check, extra, _) in tools.items():
        say(f"checking {name}")
        start = time.monotonic()
        run = subprocess.run(argv, capture_output=True)
        seconds[name] = time.monotonic() - start
        if run.returncode != 0:
            raise MeasureError(f"{name} failed ({run.returncode}): {shlex.join(argv)}\n"
                               + run.stderr.decode(errors="replace")[-2000:])
        out = run.stdout.decode(errors="replace")
        if check == "report":
            reports[name] = run.stdout
        elif check == "csv":
            check_csv(name, out, class_rows)
        elif out.split() != [str(students + extra), str(width)]:
            raise MeasureError(f"{name} read {out.strip()!r} (rows, columns), not "
                               f"{students + extra} {width}")
    first = reports[CSV_RUN]
    for name, report in reports.items():
        if report != first:
            raise MeasureError(f"{name}'s report differs from {CSV_RUN}'s")
    return seconds


def _text(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def versions(program):
    """Each reader's version: the Debian packages', SheetJS's from its package, and
    grade_class's own."""
    found = {"grade_class": _text([program, "--version"])}
    for package in DEBIAN:
        found[package] = _text(["dpkg-query", "-W", "-f=${Version}", package])
    try:
        with open(os.path.join(PEERS, "node_modules", "xlsx", "package.json")) as f:
            found["xlsx (SheetJS, npm)"] = json.load(f)["version"]
    except (OSError, ValueError, KeyError) as e:
        raise MeasureError(f"no SheetJS in {PEERS}: tools/install-deps workbook-figures "
                           f"installs it ({e})") from e
    found["node"] = _text(["node", "--version"])
    found["R"] = _text([RSCRIPT, "-e", "cat(format(getRversion()))"])
    found["python"] = _text([PYTHON, "-c", "import platform; print(platform.python_version())"])
    return found


def load():
    """The load average as uptime says it, and its three figures."""
    return {"uptime": _text(["uptime"]), "load_average": list(os.getloadavg())}


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            model = next((line.split(":", 1)[1].strip() for line in f
                          if line.startswith("model name")), "")
    except OSError:
        pass
    system = ""
    try:
        with open("/etc/os-release") as f:
            system = next((line.split("=", 1)[1].strip().strip('"') for line in f
                           if line.startswith("PRETTY_NAME=")), "")
    except OSError:
        pass
    return {"cores": os.cpu_count(), "processor": model, "kernel": platform.release(),
            "system": system}


def instructions(program, files, students):
    """The instructions grade_class --threads 1 --missing skip runs on each file, under
    callgrind, in all and a student."""
    found = {}
    for kind in ("csv", "xlsx", "ods"):
        say(f"counting the instructions on the .{kind} (callgrind)")
        total, _ = count(program, ["--threads", "1", "--missing", "skip", files[kind]])
        found[f"grade_class, .{kind}"] = {"instructions": total,
                                          "per_student": total / students}
    return found


def measure(program, classes, output, students, share, runs, counted):
    if not os.access(program, os.X_OK):
        raise MeasureError(f"no grade_class at {program} (make grade_class builds it)")
    files = {"csv": class_file(classes, students, share, csv=True),
             "xlsx": workbook_file(classes, students, share),
             "ods": ods_file(classes, students, share)}
    tools = commands(program, files)
    found_versions = versions(program)
    missing = [c.argv[0] for c in tools.values() if shutil.which(c.argv[0]) is None]
    if missing:
        raise MeasureError("not installed: " + ", ".join(sorted(set(missing)))
                           + " (tools/install-deps workbook-figures installs them)")
    checked = check_outputs(tools, students, files["csv"])
    timed = {name: c for name, c in tools.items() if c.timed}
    say(f"grade_class's {len(files)} reports are the same, each reader gives the class; "
        f"timing {len(timed)} commands side by side (hyperfine, {runs} runs each)")
    before = load()
    times = os.path.join(output, f"workbook-times-{students}.json")
    subprocess.run(["hyperfine", "-N", "--warmup", "1", "--runs", str(runs),
                    "--export-json", times + ".part"]
                   + [arg for name in timed for arg in ("--command-name", name)]
                   + [shlex.join(c.argv) for c in timed.values()],
                   stdout=sys.stderr, check=True)
    after = load()
    with open(times + ".part") as f:
        data = json.load(f)
    data.update({
        "students": students,
        "against": against(timed),
        "once": {name: checked[name] for name, c in tools.items() if not c.timed},
        "shown": {name: shown(c.argv, program, os.path.dirname(files["csv"]))
                  for name, c in tools.items()},
        "load": {"before": before, "after": after},
        "machine": machine(),
        "versions": found_versions,
        "instructions": instructions(program, files, students) if counted else {},
    })
    with open(times + ".part", "w") as f:
        json.dump(data, f, indent=2)
        f.write("\n")
    os.replace(times + ".part", times)
    return times


def parse(argv):
    parser = argparse.ArgumentParser(prog="fails_study workbook-figures", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, metavar="DIR",
                        help="the release build whose grade_class is measured")
    parser.add_argument("--output", required=True, metavar="DIR",
                        help="where the results go, and the class files unless --classes")
    parser.add_argument("--classes", metavar="DIR",
                        help="where the class files are, or are written (default: --output)")
    parser.add_argument("--students", type=at_least(1, "a number of students"),
                        default=100000, metavar="N", help="the class size (default 100000)")
    parser.add_argument("--share", type=share_of_students, default=0.5, metavar="S",
                        help="the share of students passing (default 0.5)")
    parser.add_argument("--runs", type=at_least(10, "a number of runs"), default=10,
                        metavar="RUNS", help="hyperfine's runs of each command (default 10)")
    parser.add_argument("--no-instructions", action="store_true",
                        help="leave out the count under callgrind")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    # The share as given names the class files, as make class-csv names them.
    share = f"{args.share:g}"
    program = os.path.abspath(os.path.join(args.build, "grade_class"))
    try:
        times = measure(program, os.path.abspath(args.classes or args.output), args.output,
                        args.students, share, args.runs, not args.no_instructions)
    except (MeasureError, CountError, OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"fails_study workbook-figures: {e}")
    say(f"wrote {times}")
    return 0
