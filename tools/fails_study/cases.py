"""What the cost study measures: its methods, read once from bench/methods.def, the kinds of
record, the shares of students passing and the standard libraries counted."""
import collections
import os
import re

Method = collections.namedtuple("Method", "name label quadratic")
Record = collections.namedtuple("Record", "name label bytes")
Share = collections.namedtuple("Share", "name label")

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
METHODS_DEF = os.path.join(TOOLS, "..", "bench", "methods.def")


def _read_methods(path):
    """[Method] in the order of methods.def: the C++ reads the same lines as an X-macro."""
    pattern = re.compile(r'^SPLIT_METHOD\((\w+), "([^"]*)", "([^"]*)"\)')
    with open(path) as f:
        found = [Method(m.group(1), m.group(2), m.group(3).split())
                 for m in map(pattern.match, f) if m]
    if not found:
        raise SystemExit(f"fails_study: no SPLIT_METHOD lines in {path}")
    return found


METHODS = _read_methods(METHODS_DEF)
METHOD_NAMES = [m.name for m in METHODS]
LABEL = {m.name: m.label for m in METHODS}
QUADRATIC = {m.name: m.quadratic for m in METHODS}

# The names are those split_instructions and the benchmark suite take (bench/records.h).
RECORDS = [Record("student", "Student_info", 72), Record("copy_only", "copies only", 72),
           Record("flat72", "flat, 72 bytes", 72), Record("flat32", "flat, 32 bytes", 32)]
RECORD_NAMES = [r.name for r in RECORDS]

SHARES = [Share("none", "none pass"), Share("half", "half pass"), Share("all", "all pass")]
SHARE_NAMES = [s.name for s in SHARES]

LIBRARIES = ["libstdc++", "libc++"]
