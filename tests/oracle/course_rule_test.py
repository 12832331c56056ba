#!/usr/bin/env python3
"""The oracle's reading of course rules and its grading by them, on small cases chosen where a
plausible slip would give another answer: a score dropped before it is scaled to its
maximum, a cut-off missed at exactly its value, a half rounded the wrong way, weights that
add up to 99.99%."""
import os
import sys
import unittest
from fractions import Fraction as F

sys.dont_write_bytecode = True
import course_rule  # noqa: E402  (beside this script)
import gradebook  # noqa: E402
from course_rule import Score  # noqa: E402

DEFAULT = "midterm = 20%\nfinal = 40%\nhomework = 40% median\npass = 60\n"


def scores(*pairs):
    """Scores from (points, maximum) text pairs."""
    return [Score(F(p), F(m)) for p, m in pairs]


def graded(rule_text, **by_component):
    return course_rule.grade(course_rule.parse(rule_text), by_component)


class Reading(unittest.TestCase):
    def test_settings(self):
        rule = course_rule.parse(
            "# a course\nMidterm = 12.5%  # the first exam\nQUIZ = 37.5% Best 2 DROP 1 "
            "median out of 9 at least 40\nfinal = 50% points\nbonus = 5% extra\n\n"
            "Letters = A 90, B+ 85.5, b 80, F 0\nPASS = b\nround = 0.5 Half-Even\n"
            "empty = zero\n")
        quiz = rule.component("quiz")
        self.assertEqual([c.name for c in rule.components], ["Midterm", "QUIZ", "final", "bonus"])
        self.assertEqual((quiz.weight, quiz.summary, quiz.drop, quiz.best, quiz.out_of,
                          quiz.at_least), (F("37.5"), "median", 1, 2, F(9), F(40)))
        self.assertTrue(quiz.written_series)
        self.assertFalse(rule.component("midterm").written_series)
        self.assertTrue(rule.component("bonus").extra)
        self.assertEqual(rule.letters, [("A", 90), ("B+", F("85.5")), ("b", 80), ("F", 0)])
        self.assertEqual((rule.pass_mark, rule.round_step, rule.round_mode, rule.empty),
                         (80, F("0.5"), "half-even", "zero"))
        default = course_rule.parse(DEFAULT)
        self.assertEqual((default.pass_mark, default.letters, default.round_step),
                         (60, [], None))

    def test_weights_add_up_exactly(self):
        for text, total in [("a = 33.33%\nb = 33.33%\nc = 33.34%\n", None),
                            ("a = 33.333%\nb = 33.333%\nc = 33.334%\n", None),
                            ("a = 12.5%\nb = 87.5%\nc = 10% extra\n", None),
                            ("a = 0%\nb = 100%\n", None),
                            ("a = 33.33%\nb = 33.33%\nc = 33.33%\n", "99.99"),
                            ("a = 50%\nb = 50%\nc = 0.001%\n", "100.001"),
                            ("a = 60%\nb = 40% extra\n", "60"),
                            ("a = 100% extra\n", "0")]:
            with self.subTest(text):
                if total is None:
                    course_rule.parse(text)
                    continue
                with self.assertRaises(course_rule.RuleError) as e:
                    course_rule.parse(text)
                self.assertEqual(e.exception.mentions, [total])

    def test_every_bad_line_is_named(self):
        good = "midterm = 20%\nfinal = 40%\nhomework = 40%\n"
        cases = [
            ("midterm = 20\n", [1]), ("quiz = -5%\n", [1]), ("1quiz = 10%\n", [1]),
            ("quiz = 10% drop 0\n", [1]), ("quiz = 10% drop\n", [1]),
            ("quiz = 10% best 1.5\n", [1]), ("quiz = 10% mean median\n", [1]),
            ("quiz = 10% drop 1 drop 2\n", [1]), ("quiz = 10% out of 0\n", [1]),
            ("quiz = 10% out of\n", [1]), ("quiz = 10% at least\n", [1]),
            ("quiz = 10% curved\n", [1]), ("quiz = 10% extra extra\n", [1]),
            ("quiz\n", [1]), ("lab = 5% extra\nLAB = 5% extra\n", [2]),
            ("pass = B\n", [1]), ("pass = 50\npass = 60\n", [2]),
            ("letters = A 90, B 90, F 0\n", [1]), ("letters = A 90, a 80, F 0\n", [1]),
            ("letters = A 90, F 10\n", [1]), ("letters = A 90 B 80, F 0\n", [1]),
            ("letters = A 90, B eighty, F 0\n", [1]),
            ("round = 0 half-up\n", [1]), ("round = 1 sideways\n", [1]), ("round = 1\n", [1]),
            ("empty = maybe\n", [1]),
            # A wrong letters line is the fault, not a pass mark that names one of its letters.
            ("letters = A 90, B 95, F 0\npass = B\n", [1]),
            ("quiz = 10% drop 0\n\n# a comment\nlab = x%\nround = 1 half-down\n", [1, 4, 5]),
        ]
        for text, lines in cases:
            with self.subTest(text):
                with self.assertRaises(course_rule.RuleError) as e:
                    course_rule.parse(good + text)
                self.assertEqual([n - 3 for n, _ in e.exception.faults if n], lines)


class Grading(unittest.TestCase):
    def test_components(self):
        cases = [
            # The lowest by share is 45 of 100, not 5 of 10, the lowest number.
            ("drop after scaling", "q = 100% drop 1", scores(("5", "10"), ("60", "100"),
                                                             ("45", "100")), F(55)),
            ("best after scaling", "q = 100% best 1", scores(("9", "10"), ("80", "100")),
             F(90)),
            ("drop, then best", "q = 100% best 2 drop 1",
             scores(("1", "10"), ("2", "10"), ("3", "10"), ("4", "10"), ("5", "10")), F(45)),
            ("median of an even count", "q = 100% median",
             scores(("7", "9"), ("1", "2"), ("30", "100"), ("9", "9")),
             (F(700, 9) + 50) / 2),
            ("median of an odd count", "q = 100% median",
             scores(("7", "9"), ("1", "2"), ("30", "100")), F(50)),
            ("points: sums, not shares", "q = 100% points",
             scores(("7", "9"), ("50", "100")), F(5700, 109)),
            ("mean of shares", "q = 100%", scores(("7", "9"), ("50", "100")),
             (F(700, 9) + 50) / 2),
            ("lowest", "q = 100% lowest", scores(("7", "9"), ("5", "11")), F(500, 11)),
            ("highest", "q = 100% highest", scores(("7", "9"), ("5", "11")), F(700, 9)),
            ("a share above 100 and a negative one", "q = 100%",
             scores(("12", "10"), ("-1", "10")), F(55)),
            ("7 of 9 at 20%", "q = 20%\nr = 80%",
             {"q": scores(("7", "9")), "r": scores(("0", "1"))}, F(140, 9)),
            ("extra on top of 100", "q = 100%\nb = 10% extra",
             {"q": scores(("100", "100")), "b": scores(("5", "10"))}, F(105)),
        ]
        for label, rule, given, want in cases:
            with self.subTest(label):
                by = given if isinstance(given, dict) else {"q": given}
                self.assertEqual(graded(rule + "\n", **by).exact, want)

    def test_too_few_scores(self):
        for rule, n, gradable in [("drop 2", 2, False), ("drop 2", 3, True), ("best 3", 2, False),
                                  ("best 2", 2, True), ("drop 1 best 2", 2, False),
                                  ("drop 1 best 2", 3, True), ("median", 0, False)]:
            with self.subTest(rule=rule, n=n):
                given = scores(*[("50", "100")] * n)
                if gradable:
                    graded(f"q = 100% {rule}\n", q=given)
                else:
                    with self.assertRaises(course_rule.NotGradable):
                        graded(f"q = 100% {rule}\n", q=given)

    def test_pass_mark_cut_offs_and_at_least(self):
        rule = ("q = 50%\nr = 50% at least 40\nletters = A 90, B 80, C 70, D 60, F 0\n"
                "pass = D\n")
        cases = [(("90", "100"), ("90", "100"), "90", "A", True),
                 # 89.99999999999999 would print as 90 in 12 digits: the cut-off is kept.
                 (("89.99999999999998", "100"), ("90", "100"), "89.99999999999999", "B", True),
                 (("60", "100"), ("60", "100"), "60", "D", True),
                 (("59.999999999998", "100"), ("60", "100"), "59.999999999999", "F", False),
                 (("60.000000000002", "100"), ("60", "100"), "60", "D", True),
                 (("100", "100"), ("40", "100"), "70", "C", True),
                 (("100", "100"), ("39.999999999", "100"), "69.9999999995", "D", False),
                 (("63", "90"), ("6", "9"), "68.3333333333", "D", True),
                 (("-10", "100"), ("-10", "100"), "-10", "F", False)]
        for q, r, text, letter, passed in cases:
            with self.subTest(q=q, r=r):
                g = graded(rule, q=scores(q), r=scores(r))
                self.assertEqual((g.text, g.letter, g.passed), (text, letter, passed))

    def test_negative_grade_below_every_cut_off(self):
        g = graded("q = 100%\nletters = P 50, F -5\n", q=scores(("-6", "100")))
        self.assertEqual((g.text, g.letter, g.passed), ("-6", "F", False))

    def test_rounding(self):
        cases = [("79.5", "1", "half-up", "80"), ("79.5", "1", "half-even", "80"),
                 ("78.5", "1", "half-even", "78"), ("78.5", "1", "half-up", "79"),
                 ("78.4999999999", "1", "half-up", "78"), ("78.5000000001", "1", "half-even", "79"),
                 ("-2.5", "1", "half-up", "-3"), ("-2.5", "1", "half-even", "-2"),
                 ("-2.5", "1", "up", "-2"), ("-2.5", "1", "down", "-3"),
                 ("79.25", "0.5", "half-even", "79"), ("79.75", "0.5", "half-even", "80"),
                 ("79.25", "0.5", "half-up", "79.5"), ("79.01", "1", "up", "80"),
                 ("79.99", "1", "down", "79"), ("79", "1", "up", "79"),
                 ("-0.4", "1", "up", "0"), ("0.04", "0.1", "half-up", "0"),
                 ("72.25", "2.5", "half-up", "72.5"), ("3.14159", "0.01", "half-even", "3.14"),
                 ("59.5", "1", "half-up", "60"), ("59.5", "1", "half-even", "60"),
                 ("60.5", "1", "half-even", "60")]
        for value, step, mode, text in cases:
            with self.subTest(value=value, step=step, mode=mode):
                g = graded(f"q = 100%\nround = {step} {mode}\n", q=scores((value, "100")))
                self.assertEqual(g.text, text)
                # The pass mark applies to the rounded grade.
                self.assertEqual(g.passed, F(text) >= 60)

    def test_rounded_to_thirds_of_a_point(self):
        g = graded("q = 100%\nround = 0.5 half-up\n", q=scores(("7", "9")))
        self.assertEqual((g.exact, g.grade, g.text), (F(700, 9), F("78"), "78"))

    def test_printed_grades(self):
        cases = [(F(140, 9), [60], "15.5555555556"), (F(0), [60], "0"),
                 (F(1, 100000), [60], "1e-05"), (F("86.999999999999999"), [60, 87],
                                                 "86.999999999999999"),
                 (F("87.0000000000001"), [60, 87], "87"),
                 (F("12.00000000000001"), [F("12.00000000000001")], "12.00000000000001"),
                 (F("-0.5000000000000001"), [F("-0.5")], "-0.5000000000000001"),
                 (F(2, 3) + 59, [60], "59.6666666667")]
        for g, thresholds, text in cases:
            with self.subTest(g=g):
                self.assertEqual(course_rule.grade_text(g, thresholds), text)


def run(text, argv, rule):
    return gradebook.outcome(text.encode(), argv, rule)


ALL = ["--all", "--incomplete=report"]


class Gradebooks(unittest.TestCase):
    def test_columns_and_maxima(self):
        cases = [
            ("a series by its titles",
             "Name,Quiz 1,Quiz2,quiz-3,Quiz Total,Quiz 1 - Max Points,Quizzes,Final\n"
             "Bob,6,70,80,21,10,99,50\n", "quiz = 50%\nfinal = 50%\n", [],
             "Bob 60 pass\n"),
            ("maxima in the header", "Name,Quiz 1 [Total Pts: 9 Score] |1,Quiz 2 [9],Final\n"
             "Bob,7,9,50\n", "quiz = 50%\nfinal = 50%\n", [], "Bob 69.4444444444 pass\n"),
            ("a points row", "Name,Quiz 1,Quiz 2,Final\nPoints Possible,11,9,100\n"
             "Bob,11,0,50\n", "quiz = 50%\nfinal = 50%\n", [], "Bob 50 fail\n"),
            ("out of wins over what is stated", "Name,Quiz 1 [Total Pts: 9 Score],Final\n"
             "Bob,7,50\n", "quiz = 50% out of 7\nfinal = 50%\n", [], "Bob 75 pass\n"),
            ("a percentage is a share", "Name,Quiz 1,Final\nBob,80%,50\n",
             "quiz = 50% out of 7\nfinal = 50%\n", [], "Bob 65 pass\n"),
            ("--column chooses by header", "Name,Lab A,Lab B,Exam\nBob,5,7,60\n",
             "lab = 50% out of 10\nexam = 50%\n", ["--column=LAB=lab ?"], "Bob 60 pass\n"),
            ("letters", "Name,Exam\nBob,89.5\nAl,90\n", "exam = 100%\nletters = A 90, B 80, F 0\n",
             [], "Al 90 A pass\nBob 89.5 B pass\n"),
        ]
        for label, text, rule, argv, stdout in cases:
            with self.subTest(label):
                out = run(text, ALL + argv, rule)
                self.assertEqual((out.stdout, out.status), (stdout, 0))

    def test_empty_and_excused_cells(self):
        text = ("Name,Quiz 1,Quiz 2,Final\nAl,50,,80\nBo,EX,40,80\nCy,50,60,\nDi,EX,-,70\n"
                "Ed,-,60,EX\n")
        rule = "quiz = 50%\nfinal = 50%\n"
        cases = [
            (["--missing=skip"], "", "Al 65 pass\nBo 60 pass\nCy - incomplete\n"
             "Di - incomplete\nEd - incomplete\n", 3),
            (["--missing=zero"], "", "Al 52.5 fail\nBo 60 pass\nCy - incomplete\n"
             "Di 35 fail\nEd - incomplete\n", 3),
            ([], "empty = zero\n", "Al 52.5 fail\nBo 60 pass\nCy - incomplete\n"
             "Di 35 fail\nEd - incomplete\n", 3),
            (["--missing", "skip"], "empty = zero\n", "Al 65 pass\nBo 60 pass\n"
             "Cy - incomplete\nDi - incomplete\nEd - incomplete\n", 3),
            ([], "", "", 1),
            (["--output=csv"], "empty = skip\nletters = P 60, F 0\n",
             "name,grade,letter,result\nAl,65,P,pass\nBo,60,P,pass\nCy,,,incomplete\n"
             "Di,,,incomplete\nEd,,,incomplete\n", 3),
        ]
        for argv, more, stdout, status in cases:
            with self.subTest(argv=argv, rule=more):
                out = run(text, ALL + argv, rule + more)
                self.assertEqual((out.stdout, out.status), (stdout, status))
        # Without --all, the failing students alone, as without a rule.
        out = run(text, ["--missing=zero", "--incomplete=report"], rule)
        self.assertEqual((out.stdout, out.status), ("Al 52.5\nDi 35\n", 3))
        # A one-column component is no series: its empty cell makes a student who cannot be
        # graded, whatever --missing says, unless the rule writes a summary for it.
        one = "Name,Quiz 1,Final\nAl,,80\n"
        self.assertEqual(run(one, ALL + ["--missing=zero"], rule).stdout, "Al - incomplete\n")
        self.assertEqual(run(one, ALL + ["--missing=zero"], "quiz = 50% mean\nfinal = 50%\n")
                         .stdout, "Al 40 fail\n")

    def test_refusals(self):
        cases = [
            ("a component without a column", "Name,Quiz 1,Final\nBo,1,2\n",
             "lab = 50%\nfinal = 50%\n"),
            ("a stated maximum of 0", "Name,Quiz 1 [0],Final\nBo,1,2\n",
             "quiz = 50%\nfinal = 50%\n"),
            ("two components on one column", "Name,Assignment 1,Final\nBo,1,2\n",
             "assignment = 50%\nhomework = 10%\nfinal = 40%\n"),
        ]
        for label, text, rule in cases:
            with self.subTest(label):
                self.assertEqual(run(text, ALL, rule).status, 1)
        bad = gradebook.outcome(b"Name,Exam\nBo,1\n", ALL, "exam = 100%\nround = 1\n")
        self.assertEqual((bad.stdout, bad.status, bad.mentions), ("", 1, [":2:"]))

    def test_default_rule_grades_as_no_rule(self):
        """On every committed class the oracle reads, with each set of options; the rule's
        report adds the lines of students who cannot be graded under --all, and only those."""
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
        files = [os.path.join(data, "calc", "utf8.csv"), os.path.join(data, "calc", "de-comma.csv")]
        files += [os.path.join(data, "platforms", f) for f in
                  ["canvas.csv", "moodle.csv", "classroom.csv", "blackboard.xls",
                   "gradescope.csv", "sakai.csv", "brightspace.csv"]]
        runs = [["--missing", "skip", "--incomplete=report"], ["--missing=zero"],
                ["--missing=zero", "--incomplete=report", "--all", "--output=csv"],
                ["--missing=skip", "--incomplete=report", "--all"], []]
        for path in files:
            with open(path, "rb") as f:
                raw = f.read()
            for argv in runs:
                with self.subTest(file=os.path.basename(path), argv=argv):
                    plain = gradebook.outcome(raw, argv)
                    ruled = gradebook.outcome(raw, argv, DEFAULT)
                    kept = "".join(line for line in ruled.stdout.splitlines(True)
                                   if not line.rstrip("\n").endswith("incomplete"))
                    self.assertEqual((kept, ruled.status), (plain.stdout, plain.status))
                    self.assertEqual(ruled.not_graded, plain.not_graded)


if __name__ == "__main__":
    unittest.main()
