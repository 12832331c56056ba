#!/usr/bin/env python3
"""The oracle's own rules, on small inline gradebooks: if it misread a header, a mark or a
decimal, every expected file it writes would carry the fault into the tests."""
import codecs
import sys
import unittest

sys.dont_write_bytecode = True
import exact  # noqa: E402  (beside this script)
import gradebook  # noqa: E402

SKIP = ["--missing", "skip", "--incomplete=report"]


def run(text, argv=SKIP, encoding="utf-8"):
    raw = text if isinstance(text, bytes) else text.encode(encoding)
    return gradebook.outcome(raw, argv)


class HeaderRoles(unittest.TestCase):
    def test_titles(self):
        cases = [
            ("Midterm Exam (12345)", "midterm"), ("Mid-term", "midterm"), ("MIDTERM", "midterm"),
            ("Quiz: Final Exam (Real)", "final"), ("Final", "final"),
            ("Final Exam [Total Pts: 100 Score] |12346", "final"),
            ("Assignment: Homework 1 (Real)", "homework"), ("HW 1", "homework"),
            ("HW5", "homework"), ("Home Work 3", "homework"), ("Assignment 2", "homework"),
            ("Homework 4 [Total Pts: 100 Score] |12350", "homework"),
            ("Student", "name"), ("Name", "name"), ("First name", "first"),
            ("Surname", "last"), ("Last Name", "last"), ("Availability", "availability"),
            # Computed columns and others are no scores.
            ("Final Score", None), ("Unposted Final Score", None), ("Final Grade", None),
            ("Homework Current Score", None), ("Course total (Real)", None),
            ("Course total (Percentage)", None), ("Homework Total", None), ("HW Avg", None),
            ("Homework %", None), ("Homework", None), ("Student ID", None),
            ("Weighted Total [Total Pts: up to 0 Percentage] |1234", None),
            ("Midterm Exam Score", None), ("Last downloaded from this course", None),
            # Brightspace, Gradescope, Sakai and Canvas's other name columns.
            ("Midterm Exam Points Grade <Numeric MaxPoints:100 Weight:20 Category:Exams>",
             "midterm"), ("Homework 2 Points Grade <Numeric MaxPoints:10>", "homework"),
            ("Exams Subtotal Numerator", None), ("Homework Subtotal Denominator", None),
            ("Homework 1 Grade Symbol <Selectbox>", None), ("End-of-Line Indicator", "companion"),
            ("HW 1 - Max Points", "maximum"), ("Final Exam - Submission Time", "companion"),
            ("HW 1 - Lateness (H:M:S)", "companion"), ("Final Exam [100]", "final"),
            ("* Midterm Exam", "companion"), ("# * Homework 1", "companion"),
            ("Student Name", "name"), ("LastName", "last"), ("FirstName", "first"),
        ]
        for header, role in cases:
            with self.subTest(header=header):
                self.assertEqual(gradebook.role(header), role)


class Cells(unittest.TestCase):
    def test_numbers(self):
        cases = [("80%", False, "80"), ("80 %", False, "80"), ("74,6%", True, "74.6"),
                 ("71.40 %", False, "71.4"), ("74,6\u00a0%", True, "74.6"),
                 ("58.25000", False, "58.25"), ("55,5", True, "55.5")]
        for text, comma, value in cases:
            with self.subTest(text=text):
                self.assertEqual(gradebook.number(text, comma), exact.score(value))
        for text, comma in [("55,5", False), ("55.5", True), ("1,234.5", False), ("x", False)]:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    gradebook.number(text, comma)


class Outcomes(unittest.TestCase):
    def test_reports(self):
        head = "Name,Midterm,Final,HW 1,HW 2\n"
        cases = [
            ("plain", head + "Bob,40,50,30,20\nAnn,90,80,70,60\n", SKIP, "Bob 38\n", 0, [], []),
            ("excused whatever --missing says", head + "Bob,40,50,EX,20\n",
             ["--missing", "zero"], "Bob 36\n", 0, [], []),
            ("'-' is empty, counted as 0", head + "Bob,40,50,-,20\n", ["--missing", "zero"],
             "Bob 32\n", 0, [], []),
            ("no final: not graded", head + "Bob,40,,30,20\nCy,50,50,50,50\n", SKIP,
             "Cy 50\n", 3, [], ["Bob"]),
            ("every homework excused", head + "Bob,40,50,excused,Excused\n", SKIP, "", 3, [],
             ["Bob"]),
            ("test students and points rows",
             head + "Points Possible,100,100,100,100\nTest Student,1,1,1,1\nBob,40,50,30,20\n",
             SKIP, "Bob 38\n", 0, ["Points Possible", "Test Student"], []),
            ("a nameless points row", "Last Name,First Name,Midterm,Final,HW 1\n,,100,100,100\n"
             "Ng,Wei,40,50,30\n", SKIP, "Ng, Wei 40\n", 0, [""], []),
            ("preview user and unavailable student",
             "Last Name,First Name,Username,Availability,Midterm,Final,HW 1\n"
             "Doe_PreviewUser,Jane,jd,Yes,1,1,1\nX,Y,xy_previewuser,Yes,1,1,1\n"
             "Lee,Ann,al,No,1,,1\nNg,Wei,nw,Yes,40,50,30\n",
             SKIP, "Ng, Wei 40\n", 0, ["Doe_PreviewUser, Jane", "X, Y", "Lee, Ann"], []),
            ("decimal commas from the data", 'Name,Midterm,Final,HW 1\nBob,"40,5",50,30\n',
             SKIP, "Bob 40.1\n", 0, [], []),
            ("';' with decimal points", "Name;Midterm;Final;HW 1\nBob;40.5;50;30\n", SKIP,
             "Bob 40.1\n", 0, [], []),
            ("sep= line, CR line ends", "sep=;\rName;Midterm;Final;HW 1\rBob;40,5;50;30\r",
             SKIP, "Bob 40.1\n", 0, [], []),
            ("title rows above the header", "Marks,,,\n,,,\nName,Midterm,Final,HW 1\n"
             "Bob,40,50,30\n", SKIP, "Bob 40\n", 0, [], []),
            ("Canvas's posting row", "LastName,FirstName,Midterm (1),Final (2),HW 1 (3)\n"
             ",,,Manual Posting,\n    Points Possible,,100.00,100.00,100.00\n"
             "Ng,Wei,40,50,30\n", SKIP, "Ng, Wei 40\n", 0,
             ["Manual Posting", "Points Possible"], []),
            ("Gradescope's companions", "First Name,Last Name,Midterm,Midterm - Max Points,"
             "Final,HW 1,HW 1 - Max Points,HW 1 - Submission Time,HW 1 - Lateness (H:M:S)\n"
             "Wei,Ng,40,100.0,50,30,100.00,2024-03-01 21:14:05 -0800,00:00:00\n", SKIP,
             "Ng, Wei 40\n", 0, [], []),
            ("Sakai's comments", "Student ID,Student Name,Midterm [100],* Midterm,"
             "Final [100],* Final,HW 1 [100],* HW 1\nnw,\"Ng, Wei\",40,Final 55,50,,30,ok\n",
             SKIP, "Ng, Wei 40\n", 0, [], []),
            ("the header below many blank lines", "\n" * 40 + "Name,Midterm,Final,HW 1\n"
             "Bob,40,50,30\n", SKIP, "Bob 40\n", 0, [], []),
            ("one homework column", "Name,Midterm,Final,Homework\nBob,40,50,30\n", SKIP,
             "Bob 40\n", 0, [], []),
            ("spaces and variation selectors beside letters",
             "Name,Midterm,Final,HW 1\nAnn\u00a0Lee,40,50,30\n\u2764\ufe0f,40,50,30\n", SKIP,
             "Ann\u00a0Lee 40\n\u2764\ufe0f 40\n", 0, [], []),
            ("names a spreadsheet would run, or whose ' it would hide",
             "Name,Midterm,Final,HW 1\n=1+2,40,50,30\n'=1+2,40,50,30\nBob,40,50,30\n",
             SKIP + ["--output", "csv"], "name,grade\n''=1+2,40\n'=1+2,40\nBob,40\n", 0, [],
             []),
            ("computed columns ignored",
             "Name,Midterm,Final,HW 1,HW Avg,Homework %,Final Score\nBob,40,50,30,1,2%,3\n",
             SKIP, "Bob 40\n", 0, [], []),
        ]
        for label, text, argv, stdout, status, left_out, not_graded in cases:
            with self.subTest(label):
                out = run(text, argv)
                self.assertEqual((out.stdout, out.status), (stdout, status))
                self.assertEqual([r.name for r in out.left_out], left_out)
                self.assertEqual([r.name for r in out.not_graded], not_graded)

    def test_refusals(self):
        cases = [
            ("a column out of 10", "Student,Midterm,Final,HW 1 (7),HW 2 (8)\n"
             "Points Possible,100,100,100,10\n\"A, B\",40,50,30,5\n", ["HW 2", "10"]),
            ("Blackboard's points", "Name\tMidterm [Total Pts: 50 Score] |1\tFinal\tHW 1\n"
             "Bob\t40\t50\t30\n", ["Midterm", "50"]),
            ("Brightspace's points", "Name,Midterm,Final,HW 1 Points Grade <Numeric "
             "MaxPoints:10 Weight:5>\nBob,40,50,3\n", ["HW 1", "10"]),
            ("Sakai's points", "Student Name,Midterm [100],Final [100.0],HW 1 [10]\n"
             "Bob,40,50,3\n", ["HW 1", "10"]),
            ("a Max Points column", "Name,Midterm,Final,HW 1,HW 1 - Max Points\n"
             "Bob,40,50,30,100.0\nCy,40,50,3,10.0\n", ["HW 1", "10.0"]),
            ("a maximum that a double would read as 100",
             "Name,Midterm,Final,HW 1\nPoints Possible,100,100,100.0000000000000001\n"
             "Bob,40,50,30\n", ["HW 1", "100.0000000000000001"]),
            ("both decimal marks", 'Name,Midterm,Final,HW 1\nBob,"40,5",50.5,30\n', []),
            ("no header", "a,b,c\n1,2,3\n", []),
            ("a sep= line that cannot apply", "sep=|\nName,Midterm,Final,HW 1\nBob,40,50,30\n",
             []),
            # Names that look like another, or like none.
            ("a zero-width space", "Name,Midterm,Final,HW 1\nBob\u200b,40,50,30\n", [":2:"]),
            ("a byte-order mark", "Name,Midterm,Final,HW 1\nA,1,1,1\n\ufeffBob,40,50,30\n",
             [":3:"]),
            ("a soft hyphen", "Name,Midterm,Final,HW 1\nBo\u00adb,40,50,30\n", [":2:"]),
            ("a tag character", "Name,Midterm,Final,HW 1\nBob\U000e0041,40,50,30\n", [":2:"]),
            ("a no-break space alone", "Name,Midterm,Final,HW 1\n\u00a0,40,50,30\n", [":2:"]),
        ]
        for label, text, mentions in cases:
            with self.subTest(label):
                out = run(text)
                self.assertEqual((out.stdout, out.status, out.mentions), ("", 1, mentions))

    def test_encodings(self):
        text = "Name,Midterm,Final,HW 1\nMüller,40,50,30\n"
        want = "Müller 40\n"
        for label, raw in [("UTF-8", text.encode()),
                           ("UTF-8 with a byte-order mark", codecs.BOM_UTF8 + text.encode()),
                           ("Windows-1252", text.encode("cp1252")),
                           ("UTF-16", text.encode("utf-16")),
                           ("UTF-16BE", codecs.BOM_UTF16_BE + text.encode("utf-16-be"))]:
            with self.subTest(label):
                self.assertEqual(run(raw).stdout, want)


class Report(unittest.TestCase):
    def test_csv_names(self):
        """Past leading spaces a spreadsheet still runs a formula; a name's own ' would be
        hidden, and the name would print as one defused."""
        cases = [(" =1+2", "' =1+2"), ("=1+2", "'=1+2"), ("'=1+2", "''=1+2"), ("'Bob", "''Bob"),
                 ("-1", "'-1"), ("Bob'", "Bob'"), ("a,b", '"a,b"'), ("@x,y", '"\'@x,y"')]
        for name, field in cases:
            with self.subTest(name=name):
                self.assertEqual(exact.report([(name, exact.score("40"))], output="csv"),
                                 f"name,grade\n{field},40\n")


class PrintedGrades(unittest.TestCase):
    def test_grade_text(self):
        cases = [("58.6", "58.6"), ("60", "60"), ("0", "0"), ("-7.25", "-7.25"),
                 ("59.999999999999996", "59.999999999999996"),
                 ("59.9999999999999999", "59.9999999999999999"),
                 ("1234567890123.4", "1.23456789012e+12"), ("0.00001", "1e-05"),
                 ("0.000123", "0.000123"), ("72.00000000000050", "72"),
                 ("0.1234567890125", "0.123456789012"), ("0.1234567890135", "0.123456789014")]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(exact.grade_text(exact.score(value)), text)


if __name__ == "__main__":
    unittest.main()
