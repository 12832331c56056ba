#!/usr/bin/env python3
"""Usage: exact_report.py [GRADE_CLASS_OPTION]... EXPORT [-o FILE]

Prints the report grade_class must print for a gradebook export run with the same options
(--missing, --incomplete, --all, --output, --separator, --decimal-comma, --rule,
--column), worked out by gradebook.py's reader and exact fractions; on standard error, the
rows it must leave out, the students it must name as not graded, and its exit status.
write_expected.py writes the tests' expected files this way; this is the same for one file,
by hand, for example
    tests/oracle/exact_report.py --missing skip tests/data/gradebook/en-US.csv"""
import sys

sys.dont_write_bytecode = True
import gradebook  # noqa: E402  (beside this script)


def main(argv):
    if not argv or "-h" in argv or "--help" in argv:
        print(__doc__)
        return 0 if argv else 2
    out = None
    if "-o" in argv:
        k = argv.index("-o")
        if k + 1 >= len(argv):
            print("exact_report: -o needs a file", file=sys.stderr)
            return 2
        out = argv[k + 1]
        argv = argv[:k] + argv[k + 2:]
    *options, export = argv
    try:
        with open(export, "rb") as f:
            result = gradebook.outcome(f.read(), options)
    except (OSError, ValueError) as e:
        print(f"exact_report: {e}", file=sys.stderr)
        return 2
    book = result.book
    if book is not None:
        mark = "decimal commas" if book.decimal_comma else "decimal points"
        print(f"exact_report: {export}: {book.encoding}, fields separated by "
              f"{book.separator!r}, {mark}", file=sys.stderr)
        for role in ("name", "first", "last", "midterm", "final", "homework"):
            for i in (book.roles.get(role, []) if role == "homework"
                      else [book.roles[role]] if role in book.roles else []):
                print(f"exact_report: {export}: column '{book.headers[i]}' is the {role}",
                      file=sys.stderr)
        for key, columns in book.roles.get("components", {}).items():
            for i in columns:
                print(f"exact_report: {export}: column '{book.headers[i]}' is in the "
                      f"component {key}", file=sys.stderr)
    for what, rows in (("left out", result.left_out), ("not graded", result.not_graded)):
        for r in rows:
            print(f"exact_report: {export}:{r.line}: {what}: '{r.name}'", file=sys.stderr)
    for m in result.mentions:
        print(f"exact_report: standard error must name '{m}'", file=sys.stderr)
    print(f"exact_report: exit status {result.status}", file=sys.stderr)
    data = result.stdout.encode("utf-8")
    if out:
        with open(out, "wb") as f:
            f.write(data)
    else:
        sys.stdout.buffer.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
