"""Reads a gradebook as spreadsheets and learning platforms export it, and works out what
grade_class must do with it: the report, the rows it leaves out, the students it cannot
grade and its exit status. Written apart from the program, on Python's codecs and csv module
and exact fractions, so that a fault in the program's reader is not repeated here.

The rules, which grade_class follows too:
- Encoding: a byte-order mark says UTF-8 or UTF-16; without one, UTF-8 when the bytes are,
  else Windows-1252. Lines end in LF, CRLF or CR alone.
- Separator: ',', ';' or a tab, whichever makes a header line whose columns take the most
  roles; an Excel `sep=X` first line says it. Lines above the header (a title, a blank line)
  are no part of the class.
- Headers lose their decorations before they are matched by words: a trailing `(digits)`
  id, Moodle's activity type before `: ` and its display type `(Real)`, `(Percentage)`,
  `(Letter)`, Blackboard's `[Total Pts: ...]` and ` |id`, Brightspace's `<...>` with the
  ` Points Grade` before it, Sakai's `[N]`. Roles: the name (`Name`, `Student`, `Student
  Name`, or `First name` with `Last name` or `Surname`, reported `Last, First`),
  `Midterm` (`Midterm Exam`, `Mid-term`), `Final` (`Final Exam`), homework (`HW 1`,
  `Homework 3`, `Home Work 1`, `Assignment 2`, or `Homework` alone where it is the only
  one). A title that is anything more (a total, an
  average, a percentage, a current or final score or grade, a subtotal) is no score, nor is
  a column marked `(read only)` in a points row. Companion columns are never scores, even
  where their words would be: Gradescope's `X - Max Points`, `X - Submission Time`,
  `X - Lateness (H:M:S)`, Sakai's comment columns (`* X`), Brightspace's
  `End-of-Line Indicator`.
- A score column's maximum may be stated four ways: a points row, the header
  (`[Total Pts: N Score]`, `<Numeric MaxPoints:N ...>`, `[N]`), or a `X - Max Points`
  column beside it, whose cell in each student's row holds X's maximum. A score column out
  of other than 100 points, by any of them, is refused, naming the column and the maximum.
- Rows that are no student's are left out: a points row (`Points Possible`, or no name and
  numbers in the score columns), Canvas's posting row (no name, `Manual Posting` under the
  assignments posted by hand), a test or preview student (`Student, Test`,
  `Test Student`, any cell ending `_PreviewUser`), a student whose `Availability` is `No`.
- Names: a name is refused, at its line, when it holds a control character (category Cc,
  a line or paragraph separator, a bidirectional control) or a character that draws nothing
  (a format character, category Cf, or a default-ignorable one, but for the variation
  selectors), or when nothing in it shows (only spaces of any width, blank Braille,
  variation selectors): two students would look alike, or a line would seem to have no name.
- Cells: `-` is empty; `EX` or `excused` (any case) in a homework cell is left out of the
  median; an empty or excused midterm or final, or no homework left, makes a student who
  cannot be graded. `80%`, `74,6 %` are 80 and 74.6. The decimal mark is the options', else
  the data's (`,` between digits of a score means decimal commas, `.` a point), else a comma
  when `;` separates.

Under a course's rule (--rule=FILE, read by course_rule.py) the header needs the name and a
column of each component: midterm, final and homework by the title rules above, any other
NAME by titles that are NAME alone or NAME and a number (`Quiz 1`, `Quiz2`, `quiz-3`), or by
--column=NAME=PATTERN over the header. A column's maximum is the rule's `out of`, else the
one the gradebook states, else 100. A component of several columns, or with a summary, drop
or best written, is a series: its empty cells are the rule's `empty` (--missing wins), its
excused cells left out; an empty or excused cell of any other makes a student who cannot be
graded, listed `name - incomplete` with --all and --incomplete=report.
"""
import codecs
import csv
import fnmatch
import io
import re
import unicodedata
from dataclasses import dataclass, field
from fractions import Fraction

import course_rule
import exact

SEPARATORS = [",", ";", "\t"]


class Refused(Exception):
    """The export as a whole cannot be graded: grade_class exits 1, its standard error
    naming each of `mentions`."""

    def __init__(self, message, mentions=()):
        super().__init__(message)
        self.mentions = list(mentions)


@dataclass
class Row:
    line: int
    name: str


@dataclass
class Student:
    line: int
    name: str
    midterm: str
    final: str
    homework: list  # cell texts, in the columns' order
    cells: dict = None  # under a rule: component key -> [(cell text, its maximum)]


@dataclass
class Book:
    separator: str
    encoding: str
    roles: dict  # role -> column index; 'homework' -> list of indexes; under a rule,
    # 'components' -> {component key: list of indexes}
    headers: list
    students: list = field(default_factory=list)
    left_out: list = field(default_factory=list)
    decimal_comma: bool = False


def decode(raw):
    """(text, encoding name) of a file's bytes."""
    if raw.startswith(codecs.BOM_UTF8):
        return raw[3:].decode("utf-8"), "UTF-8"
    if raw.startswith(codecs.BOM_UTF16_LE) or raw.startswith(codecs.BOM_UTF16_BE):
        return raw.decode("utf-16"), "UTF-16"
    try:
        return raw.decode("utf-8"), "UTF-8"
    except UnicodeDecodeError:
        pass
    try:
        return raw.decode("cp1252"), "WINDOWS-1252"
    except UnicodeDecodeError as e:
        raise Refused(f"neither UTF-8 nor Windows-1252: {e}") from None


def title(header):
    """A header without the decorations platforms add to it."""
    t = header.strip()
    t = re.sub(r"\s*<[^<>]*>$", "", t)
    t = re.sub(r"(?i)(?<=\S) points grade$", "", t)
    t = re.sub(r"\s*\|\s*\d+$", "", t)
    t = re.sub(r"\s*\[Total Pts:[^\]]*\]", "", t)
    t = re.sub(r"\s*\[\d+(?:\.\d+)?\]$", "", t)
    t = re.sub(r"\s*\((?:Real|Percentage|Letter)\)$", "", t, flags=re.I)
    t = re.sub(r"\s*\(\d+\)$", "", t)
    t = re.sub(r"^[^\W\d_][^\W\d_ ]*(?: [^\W\d_]+)*:\s+", "", t)
    return t.strip()


def words(text):
    return re.findall(r"[^\W\d_]+|\d+", text.lower())


def role(header):
    """'name', 'first', 'last', 'midterm', 'final', 'homework', 'availability', 'maximum',
    'companion' or None."""
    h = header.strip()
    if (re.match(r"#?\s*\*\s", h) or h.lower() == "end-of-line indicator"
            or re.search(r"(?i) - (?:submission time|lateness \(h:m:s\))$", h)):
        return "companion"
    if re.search(r"(?i). - max points$", h):
        return "maximum"
    t = title(header)
    if "%" in t:
        return None
    w = words(t)
    if w in (["name"], ["student"], ["student", "name"]):
        return "name"
    if w in (["first", "name"], ["firstname"]):
        return "first"
    if w in (["last", "name"], ["lastname"], ["surname"]):
        return "last"
    if w in (["midterm"], ["midterm", "exam"], ["mid", "term"], ["mid", "term", "exam"]):
        return "midterm"
    if w in (["final"], ["final", "exam"]):
        return "final"
    if w == ["availability"]:
        return "availability"
    if len(w) >= 2 and w[-1].isdigit() and w[:-1] in (["hw"], ["homework"], ["home", "work"],
                                                       ["assignment"]):
        return "homework"
    return None


def header_points(header):
    """The maximum a header states, as written: Blackboard's `[Total Pts: 100 Score]`,
    Brightspace's `<Numeric MaxPoints:100 ...>`, Sakai's `[100]`; or None."""
    for pattern in (r"\[Total Pts:\s*([0-9.]+)", r"<[^<>]*\bMaxPoints:([0-9.]+)[^<>]*>$",
                    r"\[([0-9]+(?:\.[0-9]+)?)\]$"):
        m = re.search(pattern, header.strip())
        if m:
            return m.group(1)
    return None


def maximum_of(header):
    """The header of the column whose maximum a `X - Max Points` column holds."""
    return re.sub(r"(?i)\s+-\s+max points$", "", header.strip())


def roles_of(fields):
    """The roles a header line's columns take, or None when it is no header."""
    roles = {"homework": [], "maxima": {}}
    for i, h in enumerate(fields):
        r = role(h)
        if r == "homework":
            roles["homework"].append(i)
        elif r == "maximum":
            roles["maxima"][maximum_of(h)] = i
        elif r not in (None, "companion"):
            if r in roles:
                raise Refused(f"two columns take the role {r}: '{fields[roles[r]]}' and '{h}'",
                              [h])
            roles[r] = i
    # 'Homework' alone is the homework where no column names one piece of it.
    bare = [i for i, h in enumerate(fields)
            if "%" not in title(h) and words(title(h)) == ["homework"]]
    if bare and roles["homework"] or len(bare) > 1:
        raise Refused("a 'Homework' column beside others", [fields[i] for i in bare])
    roles["homework"] += bare
    named = "name" in roles or ("first" in roles and "last" in roles)
    if named and "midterm" in roles and "final" in roles and roles["homework"]:
        return roles
    return None


def component_columns(fields, key, patterns):
    """The columns a rule's component takes: by --column patterns over the header, else the
    role's own title rules for midterm, final and homework, else titles that are the name
    alone or the name and a number."""
    kinds = [role(h) for h in fields]
    if patterns:
        return [i for i, h in enumerate(fields)
                if kinds[i] not in ("companion", "maximum", "name", "first", "last")
                and any(fnmatch.fnmatchcase(h.strip().lower(), p.lower()) for p in patterns)]
    if key in ("midterm", "final"):
        taken = [i for i, r in enumerate(kinds) if r == key]
        if len(taken) > 1:
            raise Refused(f"two columns take the role {key}: '{fields[taken[0]]}' and "
                          f"'{fields[taken[1]]}'", [fields[taken[1]]])
        return taken
    if key == "homework":
        numbered = [i for i, r in enumerate(kinds) if r == "homework"]
        bare = [i for i, h in enumerate(fields)
                if "%" not in title(h) and words(title(h)) == ["homework"]]
        if bare and numbered or len(bare) > 1:
            raise Refused("a 'Homework' column beside others", [fields[i] for i in bare])
        return numbered + bare
    own = re.compile(re.escape(key) + r"(?:[ _-]?[0-9]+)?", re.I)
    return [i for i, h in enumerate(fields)
            if kinds[i] not in ("companion", "maximum") and "%" not in title(h)
            and own.fullmatch(title(h))]


def rule_roles_of(fields, rule, patterns):
    """The roles a header line's columns take under a rule, or None when it is no header:
    the name's columns, the maxima columns, and each component's columns."""
    roles = {"homework": [], "maxima": {}, "components": {}}
    for i, h in enumerate(fields):
        r = role(h)
        if r == "maximum":
            roles["maxima"][maximum_of(h)] = i
        elif r in ("name", "first", "last", "availability"):
            if r in roles:
                raise Refused(f"two columns take the role {r}: '{fields[roles[r]]}' and '{h}'",
                              [h])
            roles[r] = i
    if not ("name" in roles or ("first" in roles and "last" in roles)):
        return None
    owner = {}
    for c in rule.components:
        columns = component_columns(fields, c.key, patterns.get(c.key))
        for i in columns:
            if i in owner:
                raise Refused(f"column '{fields[i]}' is taken by both '{owner[i]}' and "
                              f"'{c.name}'", [fields[i]])
            owner[i] = c.name
        roles["components"][c.key] = columns
    if all(roles["components"].values()):
        return roles
    return None


def rows_of(text, separator):
    """(line number, fields) of each row; the line is the row's first."""
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=separator, quotechar='"')
    rows, start = [], 1
    for fields in reader:
        rows.append((start, fields))
        start = reader.line_num + 1
    return rows


def find_header(text, separator, rule=None, patterns=None):
    """(separator, rows, index of the header row, roles)."""
    first = re.match(r"sep=([^\r\n])(?:\r\n|\r|\n)", text)
    hinted = first.group(1) if first else None
    candidates = [separator] if separator else [hinted] if hinted else SEPARATORS
    best = None
    for sep in candidates:
        rows = rows_of(text, sep)
        if hinted:
            rows = rows[1:]
        for k, (line, fields) in enumerate(rows):
            roles = roles_of(fields) if rule is None else rule_roles_of(fields, rule, patterns)
            if roles is not None:
                taken = len(roles) - 2 + len(roles["homework"])
                if rule is not None:
                    taken += sum(map(len, roles["components"].values())) - 1
                if best is None or taken > best[0]:
                    best = (taken, sep, rows, k, roles)
                break
    if best is None and rule is not None:
        raise Refused("no header line names the name and a column of each component")
    if best is None:
        raise Refused("no header line names the name, midterm, final and homework columns")
    return best[1:]


def cell(fields, i):
    """A field without the spaces and tabs around it: a no-break space is a name's own."""
    return fields[i].strip(" \t") if i < len(fields) else ""


def is_blank(text):
    return text in ("", "-")


def is_excused(text):
    return text.lower() in ("ex", "excused")


_PERCENT = re.compile(r"(.*?)\s*%")


def number(text, decimal_comma):
    """The exact value of a score cell; ValueError when it is none."""
    m = _PERCENT.fullmatch(text)
    if m:
        text = m.group(1)
    if decimal_comma:
        if "." in text:
            raise ValueError(f"'{text}': '.' with decimal commas")
        text = text.replace(",", ".")
    return exact.score(text)


# Unicode's Default_Ignorable_Code_Point ranges (DerivedCoreProperties.txt), which draw
# nothing; the variation selectors among them choose the look of the character before them.
_IGNORABLE = [(0x00AD, 0x00AD), (0x034F, 0x034F), (0x061C, 0x061C), (0x115F, 0x1160),
              (0x17B4, 0x17B5), (0x180B, 0x180F), (0x200B, 0x200F), (0x202A, 0x202E),
              (0x2060, 0x206F), (0x3164, 0x3164), (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF),
              (0xFFA0, 0xFFA0), (0xFFF0, 0xFFF8), (0x1BCA0, 0x1BCA3), (0x1D173, 0x1D17A),
              (0xE0000, 0xE0FFF)]


def _variation_selector(c):
    o = ord(c)
    return 0x180B <= o <= 0x180D or o == 0x180F or 0xFE00 <= o <= 0xFE0F or 0xE0100 <= o <= 0xE01EF


def name_fault(name):
    """Why a name is refused, or None."""
    for c in name:
        o = ord(c)
        if unicodedata.category(c) in ("Cc", "Zl", "Zp"):
            return "a control character"
        ignorable = any(lo <= o <= hi for lo, hi in _IGNORABLE)
        if (unicodedata.category(c) == "Cf" or ignorable) and not _variation_selector(c):
            return "an invisible character"
    if all(unicodedata.category(c) == "Zs" or c == "\u2800" or _variation_selector(c)
           for c in name):
        return "no visible character"
    return None


def row_name(fields, roles):
    if "name" in roles:
        return cell(fields, roles["name"])
    last, first = cell(fields, roles["last"]), cell(fields, roles["first"])
    return f"{last}, {first}" if last or first else ""


def score_columns(roles):
    if "components" in roles:
        return [i for columns in roles["components"].values() for i in columns]
    return [roles["midterm"], roles["final"]] + roles["homework"]


def looks_numeric(text):
    return re.fullmatch(r"[+-]?[0-9]+(?:[.,][0-9]+)?\s*%?", text) is not None


def read(raw, separator=None, decimal_comma=None, rule=None, patterns=None):
    """The Book of an export's bytes; under a rule, its students' cells by component."""
    text, encoding = decode(raw)
    sep, rows, k, roles = find_header(text, separator, rule, patterns or {})
    headers = rows[k][1]
    book = Book(separator=sep, encoding=encoding, roles=roles, headers=headers)

    points, students = {}, []
    for line, fields in rows[k + 1:]:
        if all(f.strip() == "" for f in fields):
            continue
        name = row_name(fields, roles)
        scores = [cell(fields, i) for i in score_columns(roles)]
        filled = [f.strip() for f in fields if f.strip()]
        if filled and all(f.startswith("Manual Posting") for f in filled):
            book.left_out.append(Row(line, "Manual Posting"))
            continue
        labels = [cell(fields, roles[r]) for r in ("name", "first", "last") if r in roles]
        if any(x.lower() == "points possible" for x in labels) or (
                name == "" and any(scores) and all(s == "" or looks_numeric(s)
                                                   or s.lower() == "(read only)"
                                                   for s in scores)):
            for i, h in enumerate(headers):
                points[i] = cell(fields, i)
            book.left_out.append(Row(line, "Points Possible" if name else ""))
            continue
        if (name.lower() in ("student, test", "test student")
                or any(f.strip().lower().endswith("_previewuser") for f in fields)
                or ("availability" in roles
                    and cell(fields, roles["availability"]).lower() == "no")):
            book.left_out.append(Row(line, name))
            continue
        if name == "":
            raise Refused(f"line {line}: a student without a name", [f":{line}:"])
        if name_fault(name):
            raise Refused(f"line {line}: the name {name!r} holds {name_fault(name)}",
                          [f":{line}:"])
        students.append((line, name, fields))

    # A points row's "(read only)" makes a column computed, whatever its title.
    read_only = {i for i, p in points.items() if p.lower() == "(read only)"}
    if rule is not None:
        return _read_by_rule(book, roles, points, read_only, students, decimal_comma, rule)
    roles["homework"] = [i for i in roles["homework"] if i not in read_only]
    for r in ("midterm", "final"):
        if roles[r] in read_only:
            raise Refused(f"the {r} column '{headers[roles[r]]}' is read only",
                          [title(headers[roles[r]])])
    if not roles["homework"]:
        raise Refused("no homework column is a score")

    texts = [cell(f, i) for _, _, f in students for i in score_columns(roles)]
    texts += [points[i] for i in score_columns(roles) if points.get(i)]
    book.decimal_comma = decimal_comma = _decimal_mark(book, texts, decimal_comma)

    for i in score_columns(roles):
        given = [points.get(i) or None, header_points(headers[i])]
        j = roles["maxima"].get(headers[i].strip())
        if j is not None:
            given += [cell(f, j) or None for _, _, f in students]
        for p in given:
            if p is None:
                continue
            if number(p, decimal_comma) != 100:
                raise Refused(f"column '{headers[i]}' is out of {p} points, not 100",
                              [title(headers[i]), p])

    for line, name, fields in students:
        book.students.append(Student(
            line=line, name=name,
            midterm=cell(fields, roles["midterm"]), final=cell(fields, roles["final"]),
            homework=[cell(fields, i) for i in roles["homework"]]))
    return book


def _decimal_mark(book, texts, decimal_comma):
    if decimal_comma is None:
        commas = any(re.search(r"\d,\d", t) for t in texts)
        stops = any(re.search(r"\d\.\d", t) for t in texts)
        if commas and stops:
            raise Refused("scores are written both with decimal commas and decimal points")
        decimal_comma = commas or (book.separator == ";" and not stops)
    return decimal_comma


def _maximum(text, decimal_comma, header):
    try:
        return number(text, decimal_comma)
    except ValueError:
        raise Refused(f"column '{header}': '{text}' is no maximum", [text]) from None


def _read_by_rule(book, roles, points, read_only, students, decimal_comma, rule):
    headers = book.headers
    for c in rule.components:
        columns = [i for i in roles["components"][c.key] if i not in read_only]
        if not columns:
            raise Refused(f"component '{c.name}' takes only read-only columns")
        roles["components"][c.key] = columns
    columns = score_columns(roles)
    texts = [cell(f, i) for _, _, f in students for i in columns]
    texts += [points[i] for i in columns if points.get(i)]
    book.decimal_comma = decimal_comma = _decimal_mark(book, texts, decimal_comma)

    # Each column's maximum for each student: `out of` wins, else what the gradebook states
    # (points row, header, or a `- Max Points` cell of the student's row), else 100.
    maxima = {}  # (component key, column) -> [maximum of each student]
    for c in rule.components:
        for i in roles["components"][c.key]:
            if c.out_of is not None:
                maxima[c.key, i] = [c.out_of] * len(students)
                continue
            stated = []
            if points.get(i):
                stated.append(_maximum(points[i], decimal_comma, headers[i]))
            if header_points(headers[i]) is not None:
                stated.append(_maximum(header_points(headers[i]), False, headers[i]))
            if len(set(stated)) > 1:
                raise Refused(f"column '{headers[i]}' states two maxima", [title(headers[i])])
            column_max = stated[0] if stated else None
            j = roles["maxima"].get(headers[i].strip())
            each = []
            for _, _, fields in students:
                m = column_max
                if j is not None and cell(fields, j):
                    m = _maximum(cell(fields, j), decimal_comma, headers[j])
                    if column_max is not None and m != column_max:
                        raise Refused(f"column '{headers[i]}' states two maxima",
                                      [title(headers[i])])
                each.append(Fraction(100) if m is None else m)
            if any(m <= 0 for m in each):
                raise Refused(f"column '{headers[i]}' is out of a maximum not above 0",
                              [title(headers[i])])
            maxima[c.key, i] = each
    for k, (line, name, fields) in enumerate(students):
        book.students.append(Student(
            line=line, name=name, midterm="", final="", homework=[],
            cells={c.key: [(cell(fields, i), maxima[c.key, i][k])
                           for i in roles["components"][c.key]] for c in rule.components}))
    return book


def options_of(argv):
    """grade_class's options as a dict, from its command line (the FILE left out)."""
    o = {"missing": "error", "incomplete": None, "all": False, "output": "text",
         "separator": None, "decimal_comma": None, "sheet": None, "rule": None, "column": [],
         "missing_given": False}
    takes_value = {"--missing": "missing", "--incomplete": "incomplete", "--output": "output",
                   "--separator": "separator", "--sheet": "sheet", "--rule": "rule",
                   "--column": "column"}
    i = 0
    while i < len(argv):
        a = argv[i]
        key, eq, value = a.partition("=")
        if key in takes_value:
            if not eq:
                i += 1
                value = argv[i]
            if key == "--column":
                o["column"].append(value)
            else:
                o[takes_value[key]] = value
            o["missing_given"] = o["missing_given"] or key == "--missing"
        elif a == "--all":
            o["all"] = True
        elif a == "--decimal-comma":
            o["decimal_comma"] = True
        else:
            raise ValueError(f"the oracle does not know the option '{a}'")
        i += 1
    if o["separator"] == "tab":
        o["separator"] = "\t"
    return o


@dataclass
class Outcome:
    stdout: str
    status: int
    left_out: list  # Row
    not_graded: list  # Row
    mentions: list  # what standard error must name besides those
    book: Book = None  # how the export was read; None when it was refused


def outcome(raw, argv, rule_text=None):
    """What grade_class run with argv on an export of these bytes must do; under the rule
    of --rule=FILE, or of rule_text where given."""
    o = options_of(argv)
    if rule_text is None and o["rule"] is not None:
        with open(o["rule"], "rb") as f:
            rule_text = f.read().decode("utf-8", errors="replace")
    if rule_text is not None:
        return _outcome_by_rule(raw, o, rule_text)
    try:
        book = read(raw, o["separator"], o["decimal_comma"])
    except Refused as e:
        return Outcome("", 1, [], [], e.mentions)
    graded, not_graded, errors = [], [], []
    for s in book.students:
        try:
            marks = [s.midterm, s.final]
            if any(is_blank(m) or is_excused(m) for m in marks):
                not_graded.append(Row(s.line, s.name))
                continue
            midterm, final = (number(m, book.decimal_comma) for m in marks)
            homework = []
            for k, h in enumerate(s.homework):
                if is_excused(h):
                    continue
                if is_blank(h):
                    if o["missing"] == "zero":
                        homework.append(exact.score("0"))
                    elif o["missing"] == "error":
                        errors.append(Row(s.line, s.name))
                    continue
                homework.append(number(h, book.decimal_comma))
            if not homework:
                not_graded.append(Row(s.line, s.name))
                continue
            graded.append((s.name, exact.grade(midterm, final, homework)))
        except ValueError:
            errors.append(Row(s.line, s.name))
    if errors:
        return Outcome("", 1, book.left_out, not_graded, [f":{r.line}:" for r in errors], book)
    if not_graded and o["incomplete"] != "report":
        return Outcome("", 1, book.left_out, not_graded, [], book)
    return Outcome(exact.report(graded, o["all"], o["output"]), 3 if not_graded else 0,
                   book.left_out, not_graded, [], book)


def score_of(text, maximum, decimal_comma):
    """A score cell as a Score: `80%` is a share already, out of 100."""
    if _PERCENT.fullmatch(text):
        return course_rule.Score(number(text, decimal_comma), Fraction(100))
    return course_rule.Score(number(text, decimal_comma), maximum)


def _outcome_by_rule(raw, o, rule_text):
    try:
        rule = course_rule.parse(rule_text)
    except course_rule.RuleError as e:
        return Outcome("", 1, [], [], [f"{o['rule'] or ''}:{n}:" for n, _ in e.faults if n]
                       + e.mentions)
    patterns = {}
    for c in o["column"]:
        name, eq, pattern = c.partition("=")
        if not eq or rule.component(name) is None:
            raise ValueError(f"--column={c} names no component of the rule")
        patterns.setdefault(name.lower(), []).append(pattern)
    try:
        book = read(raw, o["separator"], o["decimal_comma"], rule, patterns)
    except Refused as e:
        return Outcome("", 1, [], [], e.mentions)
    empty = o["missing"] if o["missing_given"] else rule.empty or "error"
    series = {c.key: c.written_series or len(book.roles["components"][c.key]) > 1
              for c in rule.components}
    entries, not_graded, errors = [], [], []
    for s in book.students:
        row = Row(s.line, s.name)
        if any(not series[k] and (is_blank(t) or is_excused(t))
               for k, cells in s.cells.items() for t, _ in cells):
            not_graded.append(row)
            entries.append((s.name, None))
            continue
        scores, blank_fault, number_fault = {}, False, False
        for c in rule.components:
            got = []
            for t, m in s.cells[c.key]:
                if is_excused(t):
                    continue
                if is_blank(t):
                    if empty == "zero":
                        got.append(course_rule.Score(Fraction(0), m))
                    blank_fault = blank_fault or empty == "error"
                    continue
                try:
                    got.append(score_of(t, m, book.decimal_comma))
                except ValueError:
                    number_fault = True
            scores[c.key] = got
        if number_fault:
            errors.append(row)
            continue
        try:
            graded = course_rule.grade(rule, scores)
        except course_rule.NotGradable:
            # Named as not graded even beside its empty cells' errors, as without a rule.
            not_graded.append(row)
            graded = None
        if blank_fault:
            errors.append(row)
        else:
            entries.append((s.name, graded))
    if errors:
        return Outcome("", 1, book.left_out, not_graded, [f":{r.line}:" for r in errors], book)
    if not_graded and o["incomplete"] != "report":
        return Outcome("", 1, book.left_out, not_graded, [], book)
    return Outcome(course_rule.report(entries, rule, o["all"], o["output"]),
                   3 if not_graded else 0, book.left_out, not_graded, [], book)
