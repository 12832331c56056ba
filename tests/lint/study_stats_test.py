"""The cost study's tools: a case's least time and its interval, ratios told from 1 or not,
the claims for any machine, python3 -m fails_study summarise and compare end to end, the
check of fresh instruction counts against the committed ones, the rule figures: the
columns --explain shows, and their table; and the workbook figures: the .ods written, and
their table."""
import gzip
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

import numpy

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True

from fails_study import (claims, classes, instructions, rule_figures, stats, tables,  # noqa: E402
                         workbook_figures)
from fails_study.cases import METHODS  # noqa: E402
from fails_study.data import DataError  # noqa: E402


def session(rng, floor, runs):
    """A case's times on a noisy machine: a floor that nothing goes below, and disturbances
    that only add, often small and now and then large."""
    return floor * (1 + rng.exponential(0.04, runs) + rng.exponential(0.3, runs) *
                    (rng.random(runs) < 0.3))


class LeastTime(unittest.TestCase):
    def test_the_interval_runs_from_the_least_to_a_few_above(self):
        times = [1.0 + k / 10 for k in range(20)]
        numpy.random.default_rng(0).shuffle(times)
        least, low, high = stats.least(times)
        self.assertEqual((least, low), (1.0, 1.0))
        # A resample of 20 keeps none of the four fastest with odds (16/20)^20, about 1%.
        self.assertGreaterEqual(high, 1.2)
        self.assertLessEqual(high, 1.4)

    def test_too_few_times_have_no_interval(self):
        least, low, high = stats.least([2.0, 1.0])
        self.assertEqual(least, 1.0)
        self.assertTrue(numpy.isnan(low) and numpy.isnan(high))


class Ratio(unittest.TestCase):
    def test_cases_apart_are_told_apart_and_the_same_are_not(self):
        rng = numpy.random.default_rng(3)
        cases = [(3.0, True), (1.0, False)]
        for floor, distinct in cases:
            with self.subTest(floor=floor):
                xs, ys = session(rng, floor, 20), session(rng, 1.0, 20)
                r, low, high, told = stats.compare(stats.least(xs), stats.least(ys), xs, ys)
                self.assertEqual(told, distinct)
                self.assertLessEqual(low, r)
                self.assertLessEqual(r, high)
                if distinct:
                    self.assertLess(low, floor * 1.05)
                    self.assertGreater(high, floor * 0.95)

    def test_an_interval_holding_one_is_not_told_apart(self):
        # Far apart by rank (the U test), but the two least times are close.
        xs, ys = [1.0] + [2.0] * 9, [1.01] + [1.02] * 9
        r, low, high, told = stats.compare(stats.least(xs), stats.least(ys), xs, ys)
        self.assertLessEqual(low, 1)
        self.assertFalse(told)


def least_times(growth, cache_edge=()):
    """least[(method, share, n)] for every method and share from 256 to 16,384: ×4 a doubling
    where growth(method, share) says n², ×2 otherwise, with one extra ×2 at the doublings in
    cache_edge, as a class outgrowing a cache costs a linear case. Front insertion starts at
    three times the others, as its moves outnumber erasing's."""
    least = {}
    for method, _, _ in METHODS:
        for share in ("none", "half", "all"):
            t, n = 3e-5 if method == "extract_fails" else 1e-5, 256
            while n <= 16384:
                least[(method, share, n)] = t
                t *= (4 if growth(method, share) else 2) * (2 if n in cache_edge else 1)
                n *= 2
    return least


def model(method, share):
    return share in dict((m, q) for m, _, q in METHODS)[method]


class Claims(unittest.TestCase):
    def test_growth_as_the_model_says_holds_even_across_a_cache_edge(self):
        for edge in ((), (2048,)):
            with self.subTest(edge=edge):
                found = list(claims.time_claims(least_times(model, edge)))
                self.assertEqual([c.what for c in found if not c.holds], [])
                self.assertEqual(sum(c.kind == "time" for c in found), 18)
                self.assertEqual(sum(c.kind == "order" for c in found), 4)

    def test_a_method_growing_otherwise_fails_its_claim(self):
        def wrong(method, share):
            return model(method, share) != ((method, share) == ("extract_fails", "half"))
        failed = [(c.kind, c.method, c.share) for c in claims.time_claims(least_times(wrong))
                  if not c.holds]
        # Linear, front insertion falls below erasing's n² too.
        self.assertEqual(failed, [("time", "extract_fails", "half"), ("order", None, None)])

    def test_counted_moves_off_the_model_fail(self):
        moves = {("extract_fails", "all", n): n * n + n * (n - 1) // 2 for n in (256, 512)}
        self.assertTrue(all(c.holds for c in claims.count_claims({}, moves)))
        moves[("extract_fails", "all", 512)] += 1
        self.assertEqual([c.figure for c in claims.count_claims({}, moves)], ["differ at 512"])


def bench_json(times, context=None):
    """A Google Benchmark file: each case's repetitions, and the aggregates it adds."""
    benchmarks = []
    for name, values in times.items():
        for k, t in enumerate(values):
            benchmarks.append({"name": f"{name}/process_time", "run_type": "iteration",
                               "repetition_index": k, "cpu_time": t * 1e6, "time_unit": "us",
                               "bytes_per_student": 156, "page_faults": 0.0})
        benchmarks.append({"name": f"{name}/process_time_min", "run_type": "aggregate",
                           "cpu_time": 0.0, "time_unit": "us"})
    return {"context": context or {"num_cpus": 2, "L1d_cache_bytes": "49152"},
            "benchmarks": benchmarks}


def study(*args):
    return subprocess.run([sys.executable, "-m", "fails_study"] + list(args), cwd=TOOLS,
                          capture_output=True, text=True,
                          env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))


class Summarise(unittest.TestCase):
    def summarise(self, work, name, times):
        os.makedirs(os.path.join(work, name))
        path = os.path.join(work, name, "bench.json")
        with open(path, "w") as f:
            json.dump(bench_json(times), f)
        return study("summarise", path, "--output", os.path.join(work, name))

    def test_a_row_a_case_and_every_repetition_kept(self):
        with tempfile.TemporaryDirectory() as work:
            result = self.summarise(work, "run", {"BM_split_fails/all_pass/1024": [3.0, 1.0, 2.0],
                                                  "BM_record_flat32/all_pass/2048": [5.0] * 3})
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(work, "run", "bench.csv")) as f:
                rows = [line.split(",")[:5] for line in f.read().splitlines()]
            self.assertEqual(rows, [["method", "passing", "n", "runs", "least_ns"],
                                    ["split_fails", "all", "1024", "3", "1000000000.0"],
                                    ["record_flat32", "all", "2048", "3", "5000000000.0"]])
            with gzip.open(os.path.join(work, "run", "bench-runs.csv.gz"), "rt") as f:
                self.assertEqual(f.read().splitlines()[1:4],
                                 ["split_fails,all,1024,3000000000.0",
                                  "split_fails,all,1024,1000000000.0",
                                  "split_fails,all,1024,2000000000.0"])

    def test_a_damaged_time_is_an_error(self):
        with tempfile.TemporaryDirectory() as work:
            result = self.summarise(work, "run", {"BM_split_fails/all_pass/1024": [0.0, 1.0]})
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("'BM_split_fails/all_pass/1024/process_time' has a cpu_time of 0.0",
                          result.stderr)


class Compare(unittest.TestCase):
    def runs(self, growth, rng):
        least = least_times(growth)
        return {f"BM_{m}/{s}_pass/{n}": session(rng, t, 8) for (m, s, n), t in least.items()
                if n in (256, 16384)}

    def test_claims_that_fail_on_your_run_are_named_and_fail_the_command(self):
        rng = numpy.random.default_rng(5)

        def wrong(method, share):
            return model(method, share) or method == "list_erase"
        with tempfile.TemporaryDirectory() as work:
            for name, growth in (("committed", model), ("same", model), ("wrong", wrong)):
                Summarise.summarise(self, work, name, self.runs(growth, rng))
            same = study("compare", "--baseline", os.path.join(work, "committed"),
                         "--contender", os.path.join(work, "same"))
            self.assertEqual(same.returncode, 0, same.stdout + same.stderr)
            self.assertIn("22 of the 22 claims for any machine hold on your run.", same.stdout)
            wrong = study("compare", "--baseline", os.path.join(work, "committed"),
                          "--contender", os.path.join(work, "wrong"))
            self.assertEqual(wrong.returncode, 1, wrong.stdout + wrong.stderr)
            failing = [line.split(":")[0] for line in wrong.stdout.splitlines()
                       if line.endswith("DOES NOT HOLD")]
            self.assertEqual(failing, [f"list, erase each fail, nodes in walk order, {s} pass"
                                       for s in ("none", "half", "all")])

    def test_a_run_with_nothing_to_check_is_an_error(self):
        with tempfile.TemporaryDirectory() as work:
            Summarise.summarise(self, work, "committed", {"BM_split_fails/all_pass/256": [1.0]})
            Summarise.summarise(self, work, "mine", {"BM_split_fails/all_pass/512": [1.0]})
            result = study("compare", "--baseline", os.path.join(work, "committed"),
                           "--contender", os.path.join(work, "mine"))
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("has none of the cases the claims need", result.stderr)
            missing = study("compare", "--contender", os.path.join(work, "nowhere"))
            self.assertNotEqual(missing.returncode, 0)
            self.assertIn("cannot read", missing.stderr)
            self.assertNotIn("Traceback", missing.stderr)


class InstructionCheck(unittest.TestCase):
    def test_rows_that_moved_beyond_the_tolerance_are_named(self):
        committed = {("split_fails", "half", 256): 100000, ("split_fails", "all", 256): 100000,
                     ("split_fails", "none", 256): 100000, ("list_erase", "half", 256): 100000}
        # (method, passing, fresh count, named as stale); the last row is not committed.
        cases = [("split_fails", "half", 100000, False),
                 ("split_fails", "all", 100499, False),
                 ("split_fails", "none", 99400, True),
                 ("list_erase", "half", 100600, True),
                 ("list_erase", "none", 1, False)]
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "instructions.csv"), "w") as f:
                f.write("method,record,library,passing,n,instructions\n")
                f.writelines(f"{m},student,libstdc++,{s},{n},{c}\n"
                             for (m, s, n), c in committed.items())
            with open(os.path.join(work, "moves.csv"), "w") as f:
                f.write("method,passing,n,moves\nextract_fails,half,256,41088\n"
                        "extract_fails,all,256,98176\n")
            counts = [(m, "student", "libstdc++", s, 256, c) for m, s, c, _ in cases]
            moves = {("extract_fails", "half", 256): 41088, ("extract_fails", "all", 256): 98177}
            stale, compared = instructions.stale_rows(counts, moves, work)
        self.assertEqual(compared, 6)
        named = [line.split(": ")[1].split(" holds")[0] for line in stale]
        self.assertEqual(named, [f"{m},student,libstdc++,{s},256" for m, s, _, bad in cases
                                 if bad] + ["extract_fails,all,256"])


EXPLAINED = """The course's rule:
  midterm = 20%
  Quiz = 20% mean drop 1
  pass = 60
The columns each component takes:
  midterm:
    'Midterm' out of 100 (no maximum stated)
  Quiz:
    'HW 5' out of 10 (a points row)
    'HW 6 (it's late)' out of 100 (no maximum stated)
How the class was read:
  line 1: column taken for 'midterm': 'Midterm'
    'Not a column' of a later section
No student is graded: without --explain, the report rests on the above.
"""


class RuleFigures(unittest.TestCase):
    def test_the_columns_are_read_from_their_section_alone(self):
        self.assertEqual(rule_figures.explained_columns(EXPLAINED),
                         {"midterm": ["Midterm"], "quiz": ["HW 5", "HW 6 (it's late)"]})

    def write_times(self, work, n, medians, against=None):
        """rule-times-n.json as make rule-figures writes it: ten runs of each command about
        its median, and the command each is measured against."""
        rng = numpy.random.default_rng(n)
        results = []
        for name, median in medians.items():
            times = list(median * (1 + rng.uniform(-0.01, 0.01, 10)))
            results.append({"command": name, "mean": numpy.mean(times),
                            "stddev": numpy.std(times), "times": times,
                            "user": [t * 0.9 for t in times], "system": [t * 0.1 for t in times]})
        data = {"results": results, "rule": rule_figures.RULE, "options": ["--missing=zero"]}
        if against is not None:
            data["against"] = against
        with open(os.path.join(work, f"rule-times-{n}.json"), "w") as f:
            json.dump(data, f)

    def test_each_rule_is_set_against_the_default_rule_on_as_many_threads(self):
        default, ruled = rule_figures.DEFAULT, rule_figures.RULED
        one = rule_figures.ONE_THREAD
        with tempfile.TemporaryDirectory() as work:
            self.assertEqual(tables.rule_table(work), tables.RULE_FIGURES_PENDING)
            # On one thread the rule costs nothing more; against the default rule on every
            # thread it would seem to cost twice as much.
            self.write_times(work, 1000, {default: 1.0, ruled: 1.5, default + one: 2.0,
                                          ruled + one: 2.0},
                             {ruled: default, ruled + one: default + one})
            rows = {cells[1]: cells[3] for cells in
                    (line.split(" | ") for line in tables.rule_table(work).splitlines()
                     if line.startswith("| 1,000 |"))}
        self.assertEqual((rows[default], rows[default + one]), ("–", "–"))
        self.assertTrue(rows[ruled].startswith("×1.50 ("), rows[ruled])
        self.assertEqual(rows[ruled + one], "indistinguishable")

    def test_times_without_the_rule_or_a_baseline_are_refused(self):
        default, ruled = rule_figures.DEFAULT, rule_figures.RULED
        cases = [(None, "lacks the rule"), ({ruled: "elsewhere"}, "no times of")]
        for against, message in cases:
            with self.subTest(against=against), tempfile.TemporaryDirectory() as work:
                self.write_times(work, 10, {default: 1.0, ruled: 1.0}, against)
                with self.assertRaisesRegex(DataError, message):
                    tables.rule_table(work)


ODS = {"office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
       "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
       "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}


def ods_rows(path):
    """The rows of an .ods's first table as text, numbers by their office:value, each empty
    cell repeated as many times as it says."""
    with zipfile.ZipFile(path) as book:
        root = ElementTree.fromstring(book.read("content.xml"))
    rows = []
    for row in root.iter(f"{{{ODS['table']}}}table-row"):
        cells = []
        for cell in row.findall("table:table-cell", ODS):
            value = cell.get(f"{{{ODS['office']}}}value")
            text = "".join(p.text or "" for p in cell.findall("text:p", ODS))
            repeated = int(cell.get(f"{{{ODS['table']}}}number-columns-repeated", "1"))
            cells += [value if value is not None else text] * repeated
        rows.append(cells)
    return rows


class WorkbookFigures(unittest.TestCase):
    def test_the_ods_holds_the_csv_class_as_libreoffice_saves_it(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "class.ods")
            classes.write_ods(path, 40, 0.5)
            with zipfile.ZipFile(path) as book:
                first = book.infolist()[0]
                self.assertEqual((first.filename, first.compress_type, first.extra),
                                 ("mimetype", zipfile.ZIP_STORED, b""))
                self.assertEqual(book.read("mimetype"),
                                 b"application/vnd.oasis.opendocument.spreadsheet")
                self.assertIn("META-INF/manifest.xml", book.namelist())
                self.assertIn("styles.xml", book.namelist())
            written = ods_rows(path)
        text = io.StringIO()
        classes.write_class(text, 40, 0.5, csv=True)
        expected = [line.split(",") for line in text.getvalue().splitlines()]
        self.assertEqual(len(written), len(expected))
        def cells(row):
            # Each number as the shortest decimal that reads back as it: 54.0 is 54. The
            # empty cells at a row's end are the sheet's width, written or not.
            while row and row[-1] == "":
                row = row[:-1]
            return [float(c) if c[:1].isdigit() else c for c in row]

        for got, want in zip(written, expected):
            self.assertEqual(cells(got), cells(want))

    def write_times(self, work, n, medians, against=None):
        """workbook-times-n.json as make workbook-figures writes it: ten runs of each command
        about its median."""
        rng = numpy.random.default_rng(n)
        results = [{"command": name, "mean": median, "stddev": median / 100,
                    "times": list(median * (1 + rng.uniform(-0.01, 0.01, 10)))}
                   for name, median in medians.items()]
        versions = {"grade_class": "grade_class (fails_bench) 2.0.0", "xlsx2csv": "1:0.7.8-1",
                    "r-cran-readxl": "1.4.2-1", "python3-openpyxl": "3.0.9-1",
                    "python3-pandas": "1.5.3+dfsg-2", "python3-odf": "1.4.2-2",
                    "xlsx (SheetJS, npm)": "0.18.5", "node": "v20.20.2", "R": "4.2.2",
                    "python": "3.11.2"}
        load = {"uptime": "", "load_average": [0.5, 0.25, 0.125]}
        data = {"results": results, "students": n,
                "against": workbook_figures.against(medians) if against is None else against,
                "shown": {name: name for name in medians}, "load": {"before": load, "after": load},
                "machine": {"cores": 2, "processor": "a processor", "kernel": "6",
                            "system": "Debian"},
                "versions": versions,
                "instructions": {"grade_class, .csv": {"instructions": 7, "per_student": 3500}}}
        with open(os.path.join(work, f"workbook-times-{n}.json"), "w") as f:
            json.dump(data, f)

    def test_each_reader_is_set_against_grade_class_on_the_xlsx_and_its_csv(self):
        with tempfile.TemporaryDirectory() as work:
            self.assertEqual(tables.workbook_table(work), tables.WORKBOOK_FIGURES_PENDING)
            self.write_times(work, 1000, {"grade_class, .csv": 0.1, "grade_class, .xlsx": 1.0,
                                          "grade_class, .ods": 3.0, "xlsx2csv, .xlsx": 1.0,
                                          "SheetJS, .xlsx": 10.0})
            table = tables.workbook_table(work)
        rows = {cells[0].strip("| "): cells[1:] for cells in
                (line.split(" | ") for line in table.splitlines() if line.startswith("| "))}
        def ratio(cell):
            self.assertRegex(cell, r"^×[\d.]+ \([\d.]+–[\d.]+\)$")
            return float(cell[1:].split()[0])

        self.assertEqual(rows["grade_class, .xlsx"][2], "–")
        # Ten runs within 1% of each median: each ratio within a few percent of theirs.
        cases = [("grade_class, .ods", 2, 3.0), ("grade_class, .ods", 3, 30.0),
                 ("grade_class, .xlsx", 3, 10.0),
                 ("grade_class, .csv", 2, 0.1), ("SheetJS, .xlsx", 2, 10.0)]
        for tool, column, expected in cases:
            self.assertAlmostEqual(ratio(rows[tool][column]), expected, delta=expected * 0.03)
        self.assertEqual(rows["grade_class, .csv"][3], "–")
        self.assertEqual(rows["xlsx2csv, .xlsx"][2:4], ["indistinguishable", "–"])
        self.assertEqual(rows["grade_class, .csv"][4], "3,500 |")
        self.assertIn("xlsx2csv 0.7.8; readxl 1.4.2 on R 4.2.2; openpyxl 3.0.9 and pandas "
                      "1.5.3 (odfpy 1.4.2 for .ods)", table)
        self.assertIn("was 0.50, 0.25, 0.12 before them", table)

    def test_times_without_a_baseline_or_the_context_are_refused(self):
        with tempfile.TemporaryDirectory() as work:
            self.write_times(work, 10, {"grade_class, .xlsx": 1.0, "SheetJS, .xlsx": 2.0},
                             {"SheetJS, .xlsx": ["elsewhere"]})
            with self.assertRaisesRegex(DataError, "no times of one of them"):
                tables.workbook_table(work)
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "workbook-times-10.json"), "w") as f:
                json.dump({"results": []}, f)
            with self.assertRaisesRegex(DataError, "lacks students, against, shown, load"):
                tables.workbook_table(work)


class Output(unittest.TestCase):
    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_a_full_disk_is_one_line(self):
        with open("/dev/full", "w") as full:
            result = subprocess.run([sys.executable, "-m", "fails_study", "class", "--students",
                                     "200000", "--share", "0.5"], cwd=TOOLS, stdout=full,
                                    stderr=subprocess.PIPE, text=True,
                                    env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write its output: No space left on device", result.stderr)
        self.assertNotIn("Traceback", result.stderr)


if __name__ == "__main__":
    unittest.main()
