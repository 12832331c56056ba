"""The cost study's data: Google Benchmark's JSON read into times by case, the summaries
committed in docs/data/ (a row a case), the raw times kept compressed for the significance
tests, and the counts of make instructions and the figures of make grade-figures, make
rule-figures and make workbook-figures."""
import csv
import gzip
import io
import json
import math
import os
import re


class DataError(Exception):
    """A data file that cannot be read, or lacks what the study needs."""


SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# BM_<method>/<share>_pass/<n>, with /process_time where the suite times the process clock.
_NAME = re.compile(r"^BM_(\w+)/(\w+)_pass/(\d+)(?:/process_time)?$")

# A summary row: a case (method, passing, n) and the least of its times with the 95%
# bootstrap interval of that least (stats.least), in nanoseconds.
SUMMARY = ["method", "passing", "n", "runs", "least_ns", "low_ns", "high_ns", "median_ns",
           "bytes_per_student", "page_faults"]


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise DataError(f"cannot read {path}: {e}") from e


def benchmark_runs(path):
    """A Google Benchmark JSON file as (times, entries, context): times[(method, share, n)]
    the seconds of a call in each repetition, process CPU time, and entries[(method, share,
    n)] the repetitions as the file gives them, with the suite's counters.
    BM_record_<kind>/all_pass/N is filed under the method record_<kind>."""
    data = read_json(path)
    times, entries = {}, {}
    try:
        for b in data["benchmarks"]:
            m = _NAME.match(b["name"])
            if not m or b.get("run_type") != "iteration":
                continue
            key = (m.group(1), m.group(2), int(m.group(3)))
            seconds = float(b["cpu_time"]) * SCALE[b["time_unit"]]
            # Every ratio divides by a least time: one that is not a positive number is a
            # damaged file, not a measurement.
            if not 0 < seconds < math.inf:
                raise DataError(f"{path}: {b['name']!r} has a cpu_time of {b['cpu_time']!r}")
            times.setdefault(key, []).append(seconds)
            entries.setdefault(key, []).append(b)
        return times, entries, data["context"]
    except (KeyError, TypeError, ValueError, AttributeError) as e:
        raise DataError(f"{path} is not the JSON of a Google Benchmark run: {e!r}") from e


def read_csv(path, whole=(), real=()):
    """The rows of a CSV file under a header, the columns in whole as integers and those in
    real as floats."""
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rt", newline="") as f:
            rows = list(csv.DictReader(f))
    except (OSError, EOFError) as e:
        raise DataError(f"cannot read {path}: {e}") from e
    for line, row in enumerate(rows, 2):
        try:
            row.update({c: int(row[c]) for c in whole})
            row.update({c: float(row[c]) for c in real})
        except (KeyError, TypeError, ValueError) as e:
            raise DataError(f"{path}:{line}: {e}") from e
    if not rows:
        raise DataError(f"{path} has no rows")
    return rows


def write_csv(path, header, rows):
    """Writes the rows under the header; a name ending in .gz is compressed, with no date in
    it, so that the same rows give the same bytes."""
    text = io.StringIO(newline="")
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(rows)
    data = text.getvalue().encode()
    if path.endswith(".gz"):
        data = gzip.compress(data, mtime=0)
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def read_summary(path):
    """summary[(method, passing, n)] = the row of a summary file (bench.csv)."""
    rows = read_csv(path, ["n", "runs"], SUMMARY[4:])
    return {(r["method"], r["passing"], r["n"]): r for r in rows}


def read_runs(path):
    """times[(method, passing, n)] = seconds of each repetition, from bench-runs.csv.gz."""
    times = {}
    for r in read_csv(path, ["n"], ["cpu_ns"]):
        times.setdefault((r["method"], r["passing"], r["n"]), []).append(r["cpu_ns"] * 1e-9)
    return times


def read_bench(directory):
    """What make bench leaves in a directory: the summary by case, the raw times by case, and
    the run's context."""
    return (read_summary(os.path.join(directory, "bench.csv")),
            read_runs(os.path.join(directory, "bench-runs.csv.gz")),
            read_json(os.path.join(directory, "bench-context.json")))


def read_counts(directory):
    """instructions[(method, record, library, passing, n)] from instructions.csv."""
    return {(r["method"], r["record"], r["library"], r["passing"], r["n"]): r["instructions"]
            for r in read_csv(os.path.join(directory, "instructions.csv"),
                              ["n", "instructions"])}


def read_moves(directory):
    """moves[(method, passing, n)] from moves.csv."""
    return {(r["method"], r["passing"], r["n"]): r["moves"]
            for r in read_csv(os.path.join(directory, "moves.csv"), ["n", "moves"])}


def read_grade_memory(directory):
    """grade-memory.csv's rows by (tool, students)."""
    return {(r["tool"], r["students"]): r
            for r in read_csv(os.path.join(directory, "grade-memory.csv"),
                              ["students", "peak_kb", "page_faults"])}


def read_rule_times(directory):
    """make rule-figures' results by class size: hyperfine's, with the rule, its options and
    the command each is measured against; none where no run is in the directory."""
    found = {}
    for name in os.listdir(directory):
        m = re.fullmatch(r"rule-times-(\d+)\.json", name)
        if m:
            data = read_json(os.path.join(directory, name))
            if not all(k in data for k in ("results", "rule", "options", "against")):
                raise DataError(f"{os.path.join(directory, name)} is not make rule-figures' "
                                "output: it lacks the rule, its options or the comparisons")
            found[int(m.group(1))] = data
    return found


def read_grade_times(directory, students):
    """hyperfine's results for one class size, by command name."""
    data = read_json(os.path.join(directory, f"grade-times-{students}.json"))
    return {r["command"]: r for r in data["results"]}


WORKBOOK_KEYS = ("results", "students", "against", "shown", "load", "machine", "versions",
                 "instructions")


def read_workbook_times(directory):
    """make workbook-figures' results by class size: hyperfine's, with the commands each is
    measured against, the commands as shown, the load, the machine, the readers' versions and
    grade_class's instruction counts; none where no run is in the directory."""
    found = {}
    for name in os.listdir(directory):
        m = re.fullmatch(r"workbook-times-(\d+)\.json", name)
        if m:
            path = os.path.join(directory, name)
            data = read_json(path)
            lacking = [k for k in WORKBOOK_KEYS if k not in data]
            if lacking:
                raise DataError(f"{path} is not make workbook-figures' output: it lacks "
                                + ", ".join(lacking))
            found[int(m.group(1))] = data
    return found
