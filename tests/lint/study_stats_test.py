"""The cost study's statistics: the rerun interval of a ratio of least times, and
compare_bench, which holds a new run against it."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))

from fails_study import stats  # noqa: E402
from fails_study.formats import fmt_ratio  # noqa: E402


def session(rng, floor, runs):
    """One make bench's times of a case on a noisy machine: a floor that nothing goes below,
    and disturbances that only add, often small and now and then large."""
    return floor * (1 + rng.exponential(0.04, runs) + rng.exponential(0.3, runs) *
                    (rng.random(runs) < 0.3))


class RerunInterval(unittest.TestCase):
    def test_a_rerun_falls_inside_as_often_as_claimed(self):
        # Sessions of 20 runs, each case's runs disturbed on its own: 95% intervals from one
        # session must hold the ratio of most other sessions, without being so wide that
        # they say nothing.
        rng = numpy.random.default_rng(7)
        inside, trials, widths = 0, 0, []
        for trial in range(60):
            xs, ys = session(rng, 3.0, 20), session(rng, 1.0, 20)
            ratio, low, high, _ = stats.compare(xs, ys, ("trial", trial))
            self.assertLessEqual(low, ratio)
            self.assertGreaterEqual(high, ratio)
            widths.append(high / low)
            for _ in range(10):
                again = min(session(rng, 3.0, 20)) / min(session(rng, 1.0, 20))
                inside += low <= again <= high
                trials += 1
        self.assertGreaterEqual(inside / trials, 0.9)
        self.assertLess(numpy.median(widths), 1.3)

    def test_a_slowdown_over_a_whole_run_cancels(self):
        # Two cases timed in the same runs, one always three times the other: whatever slows
        # a run slows both, and a rerun gives three again.
        xs = numpy.array([1.0, 1.4, 1.1, 2.0, 1.05, 1.3, 1.7, 1.2])
        ratio, low, high, distinct = stats.compare(3 * xs, xs, "paired")
        self.assertAlmostEqual(ratio, 3)
        self.assertAlmostEqual(low, 3)
        self.assertAlmostEqual(high, 3)
        self.assertTrue(distinct)

    def test_no_interval_is_narrower_than_the_drift_of_the_session(self):
        # One case runs 10% slower in the second half of the session: a random split mixes
        # the halves and misses it, the drift between the halves does not.
        rng = numpy.random.default_rng(5)
        steady_pairs = [(session(rng, 2.0, 20), session(rng, 1.0, 20)) for _ in range(9)]
        xs, ys = session(rng, 2.0, 20), session(rng, 1.0, 20)
        xs[10:] *= 1.1
        pooled = stats.drift(steady_pairs + [(xs, ys)] * 2)
        self.assertGreater(pooled, math.log(1.05))
        self.assertLess(stats.drift(steady_pairs), pooled)
        ratio, low, high, _ = stats.compare(xs, ys, "drift", pooled)
        self.assertLessEqual(high, ratio * 1.15)
        self.assertAlmostEqual(min(ratio / low, high / ratio), math.exp(pooled), places=6)
        self.assertEqual(stats.drift([([1.0, 2.0, 3.0], [1.0, 1.0, 1.0])]), 0.0)

    def test_a_rerun_in_another_session_falls_inside_once_the_gaps_count(self):
        # Each session moves each case by a factor of its own, which no split of one
        # session's runs can see: another session's gaps to this one, pooled over the pairs
        # and each pair's own, have to widen the intervals.
        rng = numpy.random.default_rng(11)

        def moved(floor):
            return session(rng, floor * math.exp(rng.normal(0, 0.05)), 20)

        inside_alone, inside, trials, widths = 0, 0, 0, []
        for trial in range(6):
            floors = [(1.0 + k, 1.0) for k in range(20)]
            pairs = [(moved(a), moved(b)) for a, b in floors]
            others = [(moved(a), moved(b)) for a, b in floors]
            gaps = [math.log(min(ox) / min(oy) / (min(xs) / min(ys)))
                    for (xs, ys), (ox, oy) in zip(pairs, others)]
            floor = stats.session_spread(gaps)
            for k, ((xs, ys), other, (a, b)) in enumerate(zip(pairs, others, floors)):
                what = ("sessions", trial, k)
                ratio, low_alone, high_alone, _ = stats.compare(xs, ys, what)
                _, low, high, _ = stats.compare(xs, ys, what, floor, [other])
                self.assertLessEqual(low, low_alone)
                self.assertGreaterEqual(high, high_alone)
                widths.append(high / low)
                for _ in range(10):
                    again = min(moved(a)) / min(moved(b))
                    inside_alone += low_alone <= again <= high_alone
                    inside += low <= again <= high
                    trials += 1
        self.assertLess(inside_alone / trials, 0.8)
        self.assertGreaterEqual(inside / trials, 0.9)
        self.assertLess(numpy.median(widths), 1.5)

    def test_the_gap_to_another_session_sets_the_least_reach(self):
        xs, ys = numpy.array([3.0, 3.1, 3.05, 3.2] * 5), numpy.array([1.0, 1.02, 1.01, 1.05] * 5)
        same = [(xs * 1.5, ys * 1.5)]
        lower = [(xs * 0.8, ys)]
        self.assertEqual(stats.compare(xs, ys, "gap", 0.0, same), stats.compare(xs, ys, "gap"))
        ratio, low, high, _ = stats.compare(xs, ys, "gap", 0.0, lower)
        self.assertAlmostEqual(high / ratio, math.exp(stats.SESSIONS * -math.log(0.8)))
        self.assertAlmostEqual(ratio / low, high / ratio)
        self.assertEqual(fmt_ratio((ratio, low, high, True)), "unsteady (1.94–4.65)")

    def test_same_pair_same_interval(self):
        rng = numpy.random.default_rng(1)
        xs, ys = session(rng, 2.0, 15), session(rng, 1.0, 15)
        self.assertEqual(stats.compare(xs, ys, "a"), stats.compare(list(xs), list(ys), "a"))

    def test_too_few_runs_or_equal_cases_are_not_told_apart(self):
        rng = numpy.random.default_rng(2)
        self.assertFalse(stats.compare([2.0, 2.1, 2.2], [1.0, 1.1, 1.2], "few")[3])
        xs, ys = session(rng, 1.0, 20), session(rng, 1.0, 20)
        self.assertEqual(fmt_ratio(stats.compare(xs, ys, "same")), "indistinguishable")

    def test_only_steady_ratios_are_printed_as_figures(self):
        cases = [((2.0, 1.75, 2.25, True), "×2.00 (1.75–2.25)"),
                 ((2.0, 1.69, 2.2, True), "unsteady (1.69–2.20)"),
                 ((2.0, 1.8, 2.31, True), "unsteady (1.80–2.31)"),
                 ((150.0, 140.0, 160.0, True), "×150 (140–160)"),
                 ((1.1, 0.9, 1.3, False), "indistinguishable")]
        for comparison, printed in cases:
            with self.subTest(comparison=comparison):
                self.assertEqual(fmt_ratio(comparison), printed)
        # Other intervals (bootstrap intervals of medians) are printed as they are.
        self.assertEqual(fmt_ratio((2.0, 1.69, 2.2, True), rerun=False), "×2.00 (1.69–2.20)")


def bench_json(times, context=None):
    """A Google Benchmark file with one repetition a run of each case."""
    benchmarks = []
    for name, values in times.items():
        for k, t in enumerate(values):
            benchmarks.append({"name": f"{name}/process_time", "run_type": "iteration",
                               "repetition_index": k, "cpu_time": t, "real_time": t,
                               "time_unit": "ms", "bytes_per_student": 156})
    return {"context": context or {}, "benchmarks": benchmarks}


class CompareBench(unittest.TestCase):
    def run_compare(self, baseline, contender, other=None):
        with tempfile.TemporaryDirectory() as work:
            paths = []
            for name, data in (("base.json", baseline), ("mine.json", contender),
                               ("other.json", other)):
                paths.append(os.path.join(work, name))
                if data is not None:
                    with open(paths[-1], "w") as f:
                        json.dump(data, f)
            more = [] if other is None else ["--other-session", paths[2]]
            return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "compare_bench"),
                                   "--baseline", paths[0], "--contender", paths[1]] + more,
                                  capture_output=True, text=True)

    def test_a_moved_ratio_differs_and_a_kept_one_does_not(self):
        rng = numpy.random.default_rng(3)
        base = {"BM_split_fails/all_pass/1024": session(rng, 1.0, 20),
                "BM_extract_fails/all_pass/1024": session(rng, 100.0, 20),
                "BM_split_fails/none_pass/1024": session(rng, 1.0, 20),
                "BM_extract_fails/none_pass/1024": session(rng, 2.0, 20)}
        mine = {"BM_split_fails/all_pass/1024": session(rng, 1.0, 20),
                "BM_extract_fails/all_pass/1024": session(rng, 100.0, 20),
                "BM_split_fails/none_pass/1024": session(rng, 1.0, 20),
                "BM_extract_fails/none_pass/1024": session(rng, 3.0, 20)}
        result = self.run_compare(bench_json(base), bench_json(mine))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = {line.split(":")[0]: line for line in result.stdout.splitlines() if ":" in line}
        all_pass = "extract_fails (vector, front insertion), all pass, 1,024"
        none_pass = "extract_fails (vector, front insertion), none pass, 1,024"
        self.assertTrue(lines[all_pass].endswith("same"), lines[all_pass])
        self.assertTrue(lines[none_pass].endswith("differs"), lines[none_pass])
        self.assertIn("2 ratios compared; 1 of yours lie outside", result.stdout)
        # Ratios of a hundred and more print as the pages print them, in whole numbers.
        self.assertNotIn("e+", result.stdout)
        # An idle session of the committed machine that moved the same way says such a move
        # is what a session does: the interval reaches to it.
        other = dict(base, **{"BM_extract_fails/none_pass/1024": session(rng, 2.8, 20)})
        result = self.run_compare(bench_json(base), bench_json(mine), bench_json(other))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 ratios compared; 0 of yours lie outside", result.stdout)

    def test_a_run_less_steady_or_shorter_than_the_committed_one_is_told_as_such(self):
        # A machine that slowed one case halfway through the runs moves the ratio between the
        # halves far beyond the committed run's drift, and the intervals assume the latter.
        rng = numpy.random.default_rng(8)
        base = {"BM_split_fails/all_pass/1024": session(rng, 1.0, 20),
                "BM_extract_fails/all_pass/1024": session(rng, 9.0, 20)}
        slowed = session(rng, 9.0, 20)
        slowed[10:] *= 1.5
        mine = dict(base, **{"BM_extract_fails/all_pass/1024": slowed})
        for contender, steadier in ((base, False), (mine, True)):
            with self.subTest(steadier=steadier):
                result = self.run_compare(bench_json(base), bench_json(contender))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("Each interval reaches at least as far as the committed ratios "
                              "drifted", result.stdout)
                self.assertEqual("assume a steadier machine than yours" in result.stdout,
                                 steadier, result.stdout)
                self.assertNotIn("times, the committed one", result.stdout)
        # Three runs have no halves to drift between, and fewer runs than the committed.
        short = {name: times[:3] for name, times in base.items()}
        result = self.run_compare(bench_json(base), bench_json(short))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Your run timed each case 3 times, the committed one 20", result.stdout)
        self.assertNotIn("Each interval reaches", result.stdout)

    def test_a_run_from_another_machine_is_told_as_such(self):
        # The intervals hold for reruns on the committed machine: a run on other caches is
        # compared, and said to be from elsewhere; a session from elsewhere cannot widen them.
        rng = numpy.random.default_rng(6)
        times = {"BM_split_fails/all_pass/1024": session(rng, 1.0, 20),
                 "BM_extract_fails/all_pass/1024": session(rng, 9.0, 20)}
        here = {"num_cpus": 2, "L1d_cache_bytes": "49152", "L3_cache_bytes": "532676608"}
        there = dict(here, L3_cache_bytes="37486592")
        result = self.run_compare(bench_json(times, here), bench_json(times, here))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("another machine", result.stdout)
        result = self.run_compare(bench_json(times, here), bench_json(times, there))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("another machine than the committed one (L3 cache 508 MiB there, "
                      "35.8 MiB here)", result.stdout)
        result = self.run_compare(bench_json(times, dict(here, processor="A\x1b[2J")),
                                  bench_json(times, dict(here, processor="B")))
        self.assertIn("processor A\\x1b[2J there, B here", result.stdout)
        self.assertNotIn("\x1b", result.stdout)
        # A damaged context says nothing of its machine rather than stopping the comparison.
        for damaged in ({"caches": "x"}, {"caches": [1, {"type": "Data"}]},
                        {"L3_cache_bytes": "lots"}):
            with self.subTest(context=damaged):
                result = self.run_compare(bench_json(times, here), bench_json(times, damaged))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("another machine", result.stdout)
        result = self.run_compare(bench_json(times, here), bench_json(times, here),
                                  bench_json(times, there))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("comes from another machine", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_no_shared_case_or_bad_file_is_an_error(self):
        rng = numpy.random.default_rng(4)
        base = bench_json({"BM_split_fails/all_pass/1024": session(rng, 1.0, 20),
                           "BM_extract_fails/all_pass/1024": session(rng, 9.0, 20)})
        other = bench_json({"BM_split_fails/all_pass/2048": session(rng, 1.0, 20)})
        zero = bench_json({"BM_split_fails/all_pass/1024": [0.0] * 20,
                           "BM_extract_fails/all_pass/1024": session(rng, 9.0, 20)})
        for contender in (other, {"benchmarks": "not a list"}, zero):
            with self.subTest(contender=str(contender)[:40]):
                result = self.run_compare(base, contender)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("compare_bench:", result.stderr)
                self.assertEqual(result.stdout, "")
        for session_file in ({"benchmarks": "not a list"}, zero):
            with self.subTest(other_session=str(session_file)[:40]):
                result = self.run_compare(base, base, session_file)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("compare_bench:", result.stderr)
                self.assertEqual(result.stdout, "")


class EntryScripts(unittest.TestCase):
    """Output that cannot be written ends a script with one line, never a traceback."""

    SCRIPTS = [["make_class", "--students", "200000", "--share", "0.5"],
               ["compare_bench", "--baseline", os.path.join(ROOT, "docs", "data", "bench.json"),
                "--contender", os.path.join(ROOT, "docs", "data", "bench.json")]]

    def command(self, script):
        return [sys.executable, os.path.join(ROOT, "tools", script[0])] + script[1:]

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_a_full_disk_is_one_line(self):
        for script in self.SCRIPTS:
            with self.subTest(script=script[0]), open("/dev/full", "w") as full:
                result = subprocess.run(self.command(script), stdout=full, stderr=subprocess.PIPE,
                                        text=True)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{script[0]}: cannot write its output: No space left on device",
                              result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_a_reader_that_stops_early_ends_it_quietly(self):
        for script in self.SCRIPTS:
            with self.subTest(script=script[0]):
                # A reader gone before the first write, as `| head` is by the time a long
                # output fills the pipe: every write fails, and no race decides when.
                read, write = os.pipe()
                os.close(read)
                try:
                    result = subprocess.run(self.command(script), stdout=write,
                                            stderr=subprocess.PIPE, text=True)
                finally:
                    os.close(write)
                self.assertEqual(result.returncode, 128 + 13, result.stderr)
                self.assertNotIn("Traceback", result.stderr)


if __name__ == "__main__":
    unittest.main()
