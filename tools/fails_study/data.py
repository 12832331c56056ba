"""Reading the cost study's data (Google Benchmark JSON, the CSV files of make instructions
and make grade-figures, hyperfine's JSON) and merging benchmark runs."""
import csv
import json
import math
import os
import re


class DataError(Exception):
    """A data file that cannot be read, or lacks what the study needs."""


def _read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise DataError(f"cannot read {path}: {e}") from e


class Runs(dict):
    """One session's times: runs[(method, share, n)] = seconds a call, one a repetition, in
    the order of the runs. others holds other idle sessions of the same suite on the same
    machine, each a Runs: how far a ratio moves from one session to the next."""
    others = ()


def load_bench(path, clock="cpu_time"):
    """A Runs of the file's times by the clock named (cpu_time, the process CPU time the
    suite measures, or real_time, the wall clock); bytes a student for each case; and the
    run's context."""
    data = _read_json(path)
    runs, bytes_per_student = Runs(), {}
    try:
        for key, b in _cases(data):
            seconds = float(b[clock]) * SCALE[b["time_unit"]]
            # Every ratio divides by a least time: a time that is not a positive number is
            # a damaged file, not a measurement.
            if not 0 < seconds < math.inf:
                raise DataError(f"{path}: {b['name']!r} has a {clock} of {b[clock]!r}")
            runs.setdefault(key, []).append(seconds)
            bytes_per_student[key] = b.get("bytes_per_student", 0)
        return runs, bytes_per_student, data["context"]
    except (KeyError, TypeError, ValueError, AttributeError) as e:
        raise DataError(f"{path} is not the JSON of a Google Benchmark run: {e!r}") from e


SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
_NAME = re.compile(r"^BM_(\w+)/(\w+)_pass/(\d+)(?:/process_time)?$")


def _cases(data):
    """(key, benchmark) for each repetition of each case of a Google Benchmark JSON file.
    BM_record_<kind>/all_pass/N, extract_fails on that kind of record, is filed as
    ("record:<kind>", "all", N)."""
    for b in data["benchmarks"]:
        m = _NAME.match(b["name"])
        if not m or b.get("run_type") != "iteration":
            continue
        method = m.group(1)
        if method.startswith("record_"):
            method = "record:" + method[len("record_"):]
        yield (method, m.group(2), int(m.group(3))), b


def load_cold_heap(path):
    """calls[(method, share, n)] = [(cpu seconds, page faults)] in the order a process made
    them, from run_bench --cold-heap: the first call of each process is the first to need
    its memory."""
    data = _read_json(path)
    calls = {}
    try:
        for key, b in _cases(data):
            calls.setdefault((key, b.get("process", 0)), []).append(
                (float(b["cpu_time"]) * SCALE[b["time_unit"]], b.get("page_faults", 0)))
    except (KeyError, TypeError, ValueError, AttributeError) as e:
        raise DataError(f"{path} is not the JSON of a Google Benchmark run: {e!r}") from e
    return calls


def load_move_time(path):
    """move-time.csv's rows (bench/move_time.cpp)."""
    return load_csv(path, ["n", "passing", "moves", "bytes", "sample", "cpu_ns", "wall_ns"])


def load_csv(path, numeric):
    """The rows of a CSV file with a header, the columns named in numeric as integers."""
    try:
        with open(path, newline="") as f:
            rows = list(csv.DictReader(f))
    except OSError as e:
        raise DataError(f"cannot read {path}: {e}") from e
    try:
        for row in rows:
            for column in numeric:
                row[column] = int(row[column])
    except (KeyError, ValueError) as e:
        raise DataError(f"{path}: {e}") from e
    return rows


def load_counts(data_dir):
    """instructions[(method, record, library, share, n)] from instructions.csv."""
    return {(r["method"], r["record"], r["library"], r["passing"], r["n"]): r["instructions"]
            for r in load_csv(os.path.join(data_dir, "instructions.csv"),
                              ["n", "instructions"])}


def load_moves(data_dir):
    """moves[(method, share, n)] from moves.csv."""
    return {(r["method"], r["passing"], r["n"]): r["moves"]
            for r in load_csv(os.path.join(data_dir, "moves.csv"), ["n", "moves"])}


def load_cache(data_dir):
    return load_csv(os.path.join(data_dir, "cache.csv"), ["n", "d1_misses", "ll_misses"])


def load_grade_memory(data_dir):
    """grade-memory.csv's rows by (tool, students)."""
    return {(r["tool"], r["students"]): r
            for r in load_csv(os.path.join(data_dir, "grade-memory.csv"),
                              ["students", "peak_kb", "page_faults"])}


def load_grade_times(data_dir, students):
    """hyperfine's results for one class size, by command name."""
    data = _read_json(os.path.join(data_dir, f"grade-times-{students}.json"))
    return {r["command"]: r for r in data["results"]}


def merge_runs(paths):
    """Google Benchmark JSON files, one run each, as one that holds every run of every case
    as a repetition, in the shape --benchmark_repetitions gives."""
    runs = [_read_json(path) for path in paths]
    merged = {"context": runs[0]["context"], "benchmarks": []}
    for index, run in enumerate(runs):
        for b in run["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            b = dict(b)
            b["repetitions"] = len(runs)
            b["repetition_index"] = index
            merged["benchmarks"].append(b)
    merged["benchmarks"].sort(key=lambda b: (b.get("family_index", 0),
                                             b.get("per_family_instance_index", 0),
                                             b["repetition_index"]))
    return merged
