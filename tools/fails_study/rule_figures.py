"""Times grade_class under a course's own rule beside the default rule, on the generated CSV
class of each size given (make class-csv's file): the default rule, a rule of five components
over the class's ten homework columns, and each on one thread (--threads 1), side by side by
hyperfine. The rule is written into the build directory, and grade_class --explain must show
each component taking the columns meant before anything is timed; each rule's report on one
thread must be byte for byte its report on every thread.

Writes hyperfine's results for each size (rule-times-N.json, every run's time), with the rule,
its options and, for each command, the default-rule command it is measured against (the one on
as many threads)."""
import argparse
import json
import os
import shlex
import subprocess
import sys

from .arguments import at_least
from .classes import share_of_students
from .grade_figures import class_file

RULE = """\
midterm  = 20%
final    = 30%
homework = 20% median
quiz     = 20% mean drop 1
lab      = 10% points
"""

# The class's ten homework columns shared out among three components by header.
COLUMNS = [("homework", "HW [1-4]"), ("quiz", "HW [5-7]"), ("lab", "HW [89]"), ("lab", "HW 10")]

# The columns grade_class --explain must show each component taking.
EXPECTED = {
    "midterm": ["Midterm"],
    "final": ["Final"],
    "homework": [f"HW {i}" for i in range(1, 5)],
    "quiz": [f"HW {i}" for i in range(5, 8)],
    "lab": [f"HW {i}" for i in range(8, 11)],
}

# A generated student has done 1 to 10 homework, the rest left empty: skipped, seven in ten
# would have no lab score and could not be graded under the rule, and the run would time the
# students it gives up on. As zeros, every student is graded under both rules.
MISSING = "zero"

DEFAULT, RULED = "default rule", "five-component rule"
ONE_THREAD = " --threads 1"


class MeasureError(Exception):
    pass


def say(message):
    print(f"fails_study rule-figures: {message}", file=sys.stderr, flush=True)


def rule_file(build):
    path = os.path.join(build, "rule-figures.rule")
    with open(path + ".part", "w") as out:
        out.write(RULE)
    os.replace(path + ".part", path)
    return path


def rule_options(rule):
    return [f"--rule={rule}"] + [f"--column={name}={header}" for name, header in COLUMNS]


def commands(program, class_path, rule):
    """Each command by name, and the default-rule command each is measured against."""
    grade = [program, f"--missing={MISSING}"]
    ruled = grade + rule_options(rule)
    tools = {
        DEFAULT: grade + [class_path],
        RULED: ruled + [class_path],
        DEFAULT + ONE_THREAD: grade + ["--threads", "1", class_path],
        RULED + ONE_THREAD: ruled + ["--threads", "1", class_path],
    }
    against = {RULED: DEFAULT, RULED + ONE_THREAD: DEFAULT + ONE_THREAD}
    return tools, against


def explained_columns(text):
    """{component: [column title]} from the part of grade_class --explain's output that says
    which columns each component takes."""
    columns, component, inside = {}, None, False
    for line in text.splitlines():
        if not line.startswith(" "):
            inside = line.startswith("The columns each component takes")
            continue
        if not inside:
            continue
        if line.startswith("    '"):
            if component is None:
                raise MeasureError(f"--explain names a column before its component: {line!r}")
            title, found, _ = line.strip()[1:].rpartition("' out of ")
            if not found:
                raise MeasureError(f"--explain names a column without its maximum: {line!r}")
            columns[component].append(title)
        elif line.startswith("  ") and line.rstrip().endswith(":"):
            # 'homework (the median of its scores):' names the summary of a series.
            component = line.strip()[:-1].split(" (")[0].lower()
            columns[component] = []
    return columns


def check_columns(program, class_path, rule):
    run = subprocess.run([program, f"--missing={MISSING}", "--explain"] + rule_options(rule)
                         + [class_path], capture_output=True, text=True)
    if run.returncode != 0:
        raise MeasureError(f"grade_class --explain refused the rule on {class_path}:\n"
                           + run.stderr)
    found = explained_columns(run.stdout)
    if found != EXPECTED:
        raise MeasureError(f"the rule's components take {found} on {class_path}, not "
                           f"{EXPECTED}; grade_class --explain says:\n{run.stdout}")


def check_reports(tools):
    """Every command runs, and each rule reports the same on one thread as on all."""
    reports = {}
    for name, argv in tools.items():
        run = subprocess.run(argv, capture_output=True)
        if run.returncode != 0:
            raise MeasureError(f"{name} failed ({run.returncode}): {shlex.join(argv)}\n"
                               + run.stderr.decode(errors="replace")[-2000:])
        reports[name] = run.stdout
    for name in (DEFAULT, RULED):
        if reports[name] != reports[name + ONE_THREAD]:
            raise MeasureError(f"{name}: the report on one thread differs from the report on "
                               "every thread")


def measure(build, output, sizes, share):
    program = os.path.join(build, "grade_class")
    if not os.access(program, os.X_OK):
        raise MeasureError(f"no grade_class in {build} (make grade_class builds it)")
    rule = rule_file(build)
    for step, students in enumerate(sizes, 1):
        say(f"[{step}/{len(sizes)}] {students:,} students")
        path = class_file(build, students, share, csv=True)
        check_columns(program, path, rule)
        tools, against = commands(program, path, rule)
        check_reports(tools)
        say(f"[{step}/{len(sizes)}] the rule takes the columns meant, each report is the same "
            "on one thread; timing them side by side (hyperfine)")
        times = os.path.join(output, f"rule-times-{students}.json")
        subprocess.run(["hyperfine", "-N", "--warmup", "1", "--runs", "10",
                        "--export-json", times + ".part"]
                       + [arg for name in tools for arg in ("--command-name", name)]
                       + [shlex.join(argv) for argv in tools.values()],
                       stdout=sys.stderr, check=True)
        with open(times + ".part") as f:
            data = json.load(f)
        # What was measured travels with the times: the page shows the rule from the data.
        data["rule"] = RULE
        data["options"] = [f"--missing={MISSING}"] + [
            f"--column={name}={shlex.quote(header)}" for name, header in COLUMNS]
        data["against"] = against
        with open(times + ".part", "w") as f:
            json.dump(data, f, indent=2)
            f.write("\n")
        os.replace(times + ".part", times)


def parse(argv):
    parser = argparse.ArgumentParser(prog="fails_study rule-figures", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, metavar="DIR",
                        help="the release build, with grade_class; the classes and the rule "
                        "file are written there")
    parser.add_argument("--output", required=True, metavar="DIR", help="where the results go")
    parser.add_argument("--students", type=at_least(1, "a number of students"), nargs="+",
                        default=[1000000], metavar="N",
                        help="the class sizes (default 1000000)")
    parser.add_argument("--share", type=share_of_students, default=0.5, metavar="S",
                        help="the share of students passing (default 0.5)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    # The share as given names the class file, as make class-csv names it.
    share = f"{args.share:g}"
    try:
        measure(args.build, args.output, args.students, share)
    except (MeasureError, OSError, ValueError, subprocess.CalledProcessError) as e:
        sys.exit(f"fails_study rule-figures: {e}")
    say(f"wrote rule-times-*.json in {args.output}")
    return 0
