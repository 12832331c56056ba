"""The grade and its printed form in exact rational arithmetic, shared by every check of
grade_class's reports, so that none of them shares the program's arithmetic.

The grade is 20% of the midterm, 40% of the final and 40% of the median homework score (the
mean of the middle two of an even count); below 60 fails. It is printed rounded half-even to
12 significant digits in printf's %g form, with as many more digits as keep a failing grade
from reading as 60."""
import re
from fractions import Fraction

PASS_MARK = Fraction(60)
DIGITS = 12

# A score as grade_class reads one: an optional sign, digits with an optional fraction,
# an optional exponent.
_SCORE = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")


def score(text):
    """The exact value of a score typed with a decimal point; ValueError when it is not one."""
    if not _SCORE.fullmatch(text):
        raise ValueError(f"'{text}' is not a score")
    return Fraction(text)


def median(values):
    v = sorted(values)
    half = len(v) // 2
    return v[half] if len(v) % 2 else (v[half - 1] + v[half]) / 2


def grade(midterm, final, homework):
    return Fraction(1, 5) * midterm + Fraction(2, 5) * final + Fraction(2, 5) * median(homework)


def fails(g):
    return g < PASS_MARK


def _exponent(x):
    """e with 10**e <= x < 10**(e + 1), for x > 0."""
    e = len(str(x.numerator)) - len(str(x.denominator))
    while Fraction(10) ** e > x:
        e -= 1
    while Fraction(10) ** (e + 1) <= x:
        e += 1
    return e


def _rounded(x, digits):
    """x > 0 rounded half-even to digits significant digits: (the digits as an integer, the
    decimal exponent of the first)."""
    e = _exponent(x)
    q = round(x / Fraction(10) ** (e - digits + 1))  # Fraction rounds half to even
    if q == 10 ** digits:  # the rounding carried into one more digit
        e += 1
        q = round(x / Fraction(10) ** (e - digits + 1))
    return q, e


def _text(x, digits):
    """printf's %.{digits}g of x, rounded half-even."""
    if x == 0:
        return "0"
    q, e = _rounded(abs(x), digits)
    mantissa = str(q).rstrip("0") or "0"
    if e < -4 or e >= digits:
        text = (mantissa[0] + ("." + mantissa[1:] if len(mantissa) > 1 else "")
                + ("e-" if e < 0 else "e+") + f"{abs(e):02d}")
    elif e < 0:
        text = "0." + "0" * (-e - 1) + mantissa
    else:
        text = (mantissa[:e + 1] + "0" * max(0, e + 1 - len(mantissa))
                + ("." + mantissa[e + 1:] if len(mantissa) > e + 1 else ""))
    return ("-" if x < 0 else "") + text


def grade_text(g):
    """The grade as grade_class prints it."""
    digits = DIGITS
    while fails(g) and g > 0:
        q, e = _rounded(g, digits)
        if Fraction(q) * Fraction(10) ** (e - digits + 1) < PASS_MARK:
            break
        digits += 1
    return _text(g, digits)


def defused(name):
    """A name as the report's CSV writes it: behind a ' where a spreadsheet would take it for a
    formula once past its leading spaces, or where it starts with a ' itself, which the
    spreadsheet would otherwise hide."""
    if name.lstrip(" ").startswith(("=", "+", "-", "@", "\t", "\r")) or name.startswith("'"):
        return "'" + name
    return name


def csv_field(text):
    """A field of the report's CSV: quoted where it holds a comma, a quote or a line end, or
    would lose its outer spaces."""
    if any(c in text for c in ',"\r\n') or text != text.strip(" "):
        return '"' + text.replace('"', '""') + '"'
    return text


def report(students, all_students=False, output="text"):
    """The report of (name, grade) pairs: the failing students, or every one with pass or
    fail, in the byte order of the names' UTF-8 text (a stable sort keeps the input's order
    among equal names)."""
    lines = []
    if output == "csv":
        lines.append("name,grade,result" if all_students else "name,grade")
    for name, g in sorted(students, key=lambda s: s[0].encode("utf-8")):
        if not (fails(g) or all_students):
            continue
        fields = [name, grade_text(g)] + (["fail" if fails(g) else "pass"] if all_students else [])
        if output == "csv":
            lines.append(",".join(map(csv_field, [defused(fields[0])] + fields[1:])))
        else:
            lines.append(" ".join(fields))
    return "".join(line + "\n" for line in lines)
