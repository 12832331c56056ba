#!/usr/bin/env python3
"""Writes what grade_class must do with each gradebook under tests/data: the reports it must
print (the .expected files) and, in each directory's expected.json, every run the tests
make, with its options, its report, its exit status, the rows it must name on standard error
as left out and the students it must name as not graded.

Works from the files alone, with gradebook.py's reader and exact.py's arithmetic, never from
the tables that wrote them. A workbook (.xlsx, .ods) must give the report of its CSV export.
Run it again after changing a fixture; --check says whether the committed files are what it
would write."""
import argparse
import json
import os
import sys

sys.dont_write_bytecode = True
import gradebook  # noqa: E402  (beside this script)

SKIP = ["--missing", "skip", "--incomplete=report"]
REPORTS = {  # the runs of every new gradebook: (name of the run, options)
    "skip": SKIP,
    "zero": ["--missing", "zero", "--incomplete=report"],
    "skip-all.csv": SKIP + ["--all", "--output", "csv"],
}
# The LibreOffice exports of tests/data/gradebook, run as the unit tests run them: it has
# no student who cannot be graded.
GRADEBOOK_REPORTS = {
    "skip": ["--missing", "skip"],
    "zero": ["--missing=zero"],
    "skip-all.csv": ["--missing=skip", "--all", "--output=csv"],
    "zero.csv": ["--output", "csv", "--missing", "zero"],
}
CALC_CSV = ["utf8.csv", "utf8-bom.csv", "windows-1252.csv", "utf16.txt", "de-semicolon.csv",
            "en-semicolon.csv", "de-comma.csv", "percent-en.csv", "percent-de.csv",
            "mac-cr.csv", "excel-sep.csv", "titled.csv"]
OUT_OF_10 = ["canvas-out-of-10.csv", "brightspace-out-of-10.csv", "gradescope-out-of-10.csv",
             "sakai-out-of-10.csv", "blackboard-ultra-out-of-10.csv"]
HOSTILE = ["bomb.xlsx", "bomb-bzip2.xlsx", "bomb-sizes.xlsx", "laughs.xlsx", "laughs.ods",
           "legacy.xls", "not-a-workbook.xlsx"]

# Each directory: (fixture, read as, extra options, expected file stem) and the runs.
# 'read as' is the CSV whose report a workbook must give; the stem names the .expected
# files, shared where every fixture of a directory holds the same class.
DIRECTORIES = {
    "gradebook": ([(f, f, [], "") for f in ["en-US.csv", "de-DE.csv", "unicode.txt"]],
                  GRADEBOOK_REPORTS),
    "calc": ([(f, f, [], "class.") for f in CALC_CSV]
             + [(f, "utf8.csv", [], "class.") for f in ["class.xlsx", "class.ods"]]
             + [(f, "utf8.csv", ["--sheet=Grades"], "class.")
                for f in ["two-sheets.xlsx", "two-sheets.ods"]], REPORTS),
    "platforms": ([(f, f, [], "class.")
                   for f in ["canvas.csv", "moodle.csv", "moodle-surname.txt", "classroom.csv",
                             "blackboard.xls", "canvas-sections.csv", "brightspace.csv",
                             "gradescope.csv", "sakai.csv", "schoology.csv",
                             "blackboard-ultra.csv", "canvas-out-of-10.csv",
                             "brightspace-out-of-10.csv", "gradescope-out-of-10.csv",
                             "sakai-out-of-10.csv", "blackboard-ultra-out-of-10.csv",
                             "google-sheets.csv", "numbers.csv"]]
                  + [(f, "moodle.csv", [], "class.") for f in ["moodle.xlsx", "moodle.ods"]]
                  + [("google-sheets.xlsx", "google-sheets.csv", [], "class."),
                     ("numbers.xlsx", "numbers.csv", ["--sheet=Grades - Biology 101"],
                      "class.")],
                  REPORTS),
    "hostile": ([(f, None, [], None) for f in HOSTILE], {"": []}),
}

# Gradebooks whose scores are out of other than 100, run again under a course's rule:
# directory -> [(fixtures as above, the rule file relative to the directory, the runs' prefix)].
RULED = {
    "platforms": [([(f, f, [], "out-of-10.") for f in OUT_OF_10], "../rules/weights_only.rule",
                   "weights_only.")],
}

ABOUT = ("Written by tests/oracle/write_expected.py from the files beside it. Each case: run "
         "grade_class with 'options', then --rule=FILE where 'rule' names FILE (relative to "
         "this directory), then 'input'; standard output must be the file 'stdout' "
         "(nothing when null), the exit status 'status', and standard error must name each "
         "row of 'left_out' and 'not_graded' that has a name, and hold each of "
         "'stderr_mentions'.")


def rows(rs):
    return [{"line": r.line, "name": r.name} for r in rs]


def cases_of(directory, fixtures, runs, rule=None, prefix=""):
    """(cases, {expected file: its text}); each run under the rule file `rule` where given."""
    cases, reports = [], {}
    rule_text = None
    if rule is not None:
        with open(os.path.join(directory, rule), encoding="utf-8") as f:
            rule_text = f.read()
    for fixture, read_as, extra, stem in fixtures:
        for run, options in runs.items():
            run = prefix + run
            argv = options + extra
            if read_as is None:
                cases.append({"input": fixture, "options": argv, "stdout": None, "status": 1,
                              "left_out": [], "not_graded": [], "stderr_mentions": [fixture]})
                continue
            with open(os.path.join(directory, read_as), "rb") as f:
                out = gradebook.outcome(f.read(), argv, rule_text)
            name = None
            if out.stdout:
                name = f"{stem}{run}.expected"
                if reports.setdefault(name, out.stdout) != out.stdout:
                    raise SystemExit(f"write_expected: {fixture} ({run}) does not give the "
                                     f"report of {name} that the other files give")
            case = {"input": fixture, "options": argv}
            if rule is not None:
                case["rule"] = rule
            case.update({"stdout": name, "status": out.status, "left_out": rows(out.left_out),
                         "not_graded": rows(out.not_graded), "stderr_mentions": out.mentions})
            cases.append(case)
    return cases, reports


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", default=os.path.join(here, "..", "data"),
                        help="the tests' data directory (default: tests/data)")
    parser.add_argument("--only", choices=sorted(DIRECTORIES), action="append",
                        help="this directory only (may be repeated)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 when a file would change")
    args = parser.parse_args()
    stale = []
    for name, (fixtures, runs) in DIRECTORIES.items():
        if args.only and name not in args.only:
            continue
        directory = os.path.join(args.data, name)
        cases, reports = cases_of(directory, fixtures, runs)
        for ruled, rule, prefix in RULED.get(name, []):
            more, more_reports = cases_of(directory, ruled, runs, rule, prefix)
            cases += more
            for file, text in more_reports.items():
                if reports.setdefault(file, text) != text:
                    raise SystemExit(f"write_expected: two reports would be {file}")
        files = dict(reports)
        # One case a line, so that a change to a case is a change to its line.
        files["expected.json"] = ('{\n "about": ' + json.dumps(ABOUT) + ',\n "cases": [\n  '
                                  + ",\n  ".join(json.dumps(c, ensure_ascii=False)
                                                 for c in cases) + "\n ]\n}\n")
        for file, text in files.items():
            path = os.path.join(directory, file)
            data = text.encode("utf-8")
            old = open(path, "rb").read() if os.path.exists(path) else None
            if old == data:
                continue
            stale.append(os.path.normpath(path))
            if not args.check:
                with open(path, "wb") as f:
                    f.write(data)
    for path in stale:
        print(("differs: " if args.check else "wrote ") + path)
    return 1 if args.check and stale else 0


if __name__ == "__main__":
    sys.exit(main())
