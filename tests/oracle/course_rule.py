"""A course's rule (`grade_class --rule=FILE`) read and applied in exact rational arithmetic,
written from the rule format alone, apart from the program, so that a fault in its reader or
its arithmetic is not repeated here.

A rule: one setting a line, `#` to the end of a line a comment, names and keywords in any
case.
    NAME = W% [SUMMARY] [drop N] [best N] [out of M] [at least X] [extra]
    pass = X | LETTER
    letters = A 93, A- 90, ..., F 0
    round = STEP half-up|half-even|up|down
    empty = error|zero|skip
Every number is the decimal as typed; every share, mean and weight is a Fraction, and every
decision (pass mark, cut-off, `at least`, rounding) is made on the exact values.

Where the format leaves a choice open, this reader takes one and says so here:
- ties in share among the scores that drop or best leave out are broken by column order
  (the earlier column goes first), which matters only to `points` over unequal maxima;
- `pass = X` is a letter of `letters` when X is one (case ignored), else a number;
- a rule without a component is refused, as its weights cannot add up to 100.
"""
import re
from dataclasses import dataclass, field
from fractions import Fraction

import exact

KEYWORDS = ("pass", "letters", "round", "empty")
SUMMARIES = ("mean", "median", "points", "lowest", "highest")
MODES = ("half-up", "half-even", "up", "down")
EMPTIES = ("error", "zero", "skip")
ROLE_NAMES = ("midterm", "final", "homework")
DEFAULT_PASS = Fraction(60)

_NAME = re.compile(r"[A-Za-z][A-Za-z0-9_-]*")
_UNSIGNED = re.compile(r"[0-9]+(?:\.[0-9]+)?")
_SIGNED = re.compile(r"[+-]?[0-9]+(?:\.[0-9]+)?")
_LETTER = re.compile(r"[!-~]+")


@dataclass
class Component:
    name: str  # as typed
    weight: Fraction
    weight_text: str
    summary: str = None  # None where the rule writes none
    drop: int = None
    best: int = None
    out_of: Fraction = None
    at_least: Fraction = None
    extra: bool = False
    line: int = 0

    @property
    def key(self):
        return self.name.lower()

    @property
    def written_series(self):
        """The rule itself makes it a series; taking several columns does too."""
        return self.summary is not None or self.drop is not None or self.best is not None


@dataclass
class Rule:
    components: list
    pass_mark: Fraction = DEFAULT_PASS
    pass_letter: str = None
    letters: list = field(default_factory=list)  # (letter as typed, cut-off), cut-offs falling
    round_step: Fraction = None
    round_mode: str = None
    empty: str = None

    def component(self, name):
        for c in self.components:
            if c.key == name.lower():
                return c
        return None

    def thresholds(self):
        """The values a printed grade must not be read on the wrong side of."""
        return [self.pass_mark] + [cut for _, cut in self.letters]


class RuleError(Exception):
    """The rule cannot be read: `faults` holds (line or None, what is wrong), every one."""

    def __init__(self, faults, mentions=()):
        super().__init__("; ".join(f"line {n}: {m}" if n else m for n, m in faults))
        self.faults = faults
        self.mentions = list(mentions)  # what else its message must name


def _lines(text):
    return re.split(r"\r\n|\r|\n", text)


def _decimal(text, pattern, what):
    if not pattern.fullmatch(text):
        raise ValueError(f"{what} '{text}' is not a decimal number")
    return Fraction(text)


def _whole(text, what):
    if not re.fullmatch(r"[0-9]+", text) or int(text) < 1:
        raise ValueError(f"{what} '{text}' is not a whole number of at least 1")
    return int(text)


def _component(name, value, line):
    """The component of `NAME = value`; ValueError saying what is wrong."""
    if not _NAME.fullmatch(name):
        raise ValueError(f"'{name}' is not a component's name (a letter, then letters, digits,"
                         " '_' or '-')")
    tokens = value.split()
    if not tokens or not tokens[0].endswith("%"):
        raise ValueError(f"component '{name}' needs a weight such as 20%")
    weight_text = tokens[0][:-1]
    c = Component(name=name, weight=_decimal(weight_text, _UNSIGNED, "weight"),
                  weight_text=weight_text, line=line)
    seen = set()

    def once(what):
        if what in seen:
            raise ValueError(f"'{what}' written twice")
        seen.add(what)

    k = 1
    while k < len(tokens):
        word = tokens[k].lower()
        rest = [t.lower() for t in tokens[k + 1:]]
        if word in SUMMARIES:
            once("summary")
            c.summary = word
            k += 1
        elif word in ("drop", "best"):
            once(word)
            if not rest:
                raise ValueError(f"'{word}' needs a number")
            setattr(c, word, _whole(tokens[k + 1], word))
            k += 2
        elif word == "out" and rest[:1] == ["of"]:
            once("out of")
            if len(rest) < 2:
                raise ValueError("'out of' needs a maximum")
            c.out_of = _decimal(tokens[k + 2], _UNSIGNED, "maximum")
            if c.out_of <= 0:
                raise ValueError(f"maximum '{tokens[k + 2]}' is not above 0")
            k += 3
        elif word == "at" and rest[:1] == ["least"]:
            once("at least")
            if len(rest) < 2:
                raise ValueError("'at least' needs a value")
            c.at_least = _decimal(tokens[k + 2], _SIGNED, "'at least'")
            k += 3
        elif word == "extra":
            once("extra")
            c.extra = True
            k += 1
        else:
            raise ValueError(f"'{tokens[k]}' is not a part of a component")
    return c


def _letters(value):
    letters = []
    for entry in value.split(","):
        parts = entry.split()
        if len(parts) != 2:
            raise ValueError(f"'{entry.strip()}' is not a letter and its cut-off")
        letter, cut = parts
        if not _LETTER.fullmatch(letter):
            raise ValueError(f"'{letter}' is not a letter")
        letters.append((letter, _decimal(cut, _SIGNED, "cut-off")))
    for (a, x), (b, y) in zip(letters, letters[1:]):
        if y >= x:
            raise ValueError(f"cut-off of '{b}' is not below that of '{a}'")
    names = [a.lower() for a, _ in letters]
    if len(set(names)) != len(names):
        raise ValueError("a letter written twice")
    if letters[-1][1] > 0:
        raise ValueError("the last cut-off is above 0: a grade would have no letter")
    return letters


def parse(text):
    """The Rule of a rule file's text; RuleError listing every bad line."""
    faults, components, settings = [], [], {}
    for number, raw in enumerate(_lines(text), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        name, eq, value = line.partition("=")
        name, value = name.strip(), value.strip()
        try:
            if not eq:
                raise ValueError("not 'NAME = ...'")
            key = name.lower()
            if key in KEYWORDS:
                if key in settings:
                    raise ValueError(f"'{key}' set twice")
                if key == "pass":
                    settings[key] = (number, value)
                    if not value or " " in value:
                        raise ValueError("'pass' needs a grade or a letter")
                elif key == "letters":
                    settings[key] = (number, _letters(value))
                elif key == "round":
                    parts = value.split()
                    if len(parts) != 2 or parts[1].lower() not in MODES:
                        raise ValueError("'round' needs a step and one of " + ", ".join(MODES))
                    step = _decimal(parts[0], _UNSIGNED, "step")
                    if step <= 0:
                        raise ValueError("the step is not above 0")
                    settings[key] = (number, (step, parts[1].lower()))
                else:
                    if value.lower() not in EMPTIES:
                        raise ValueError("'empty' is one of " + ", ".join(EMPTIES))
                    settings[key] = (number, value.lower())
                continue
            c = _component(name, value, number)
            if any(o.key == c.key for o in components):
                raise ValueError(f"component '{name}' written twice")
            components.append(c)
        except ValueError as e:
            faults.append((number, str(e)))

    rule = Rule(components=components)
    if "letters" in settings:
        rule.letters = settings["letters"][1]
    if "round" in settings:
        rule.round_step, rule.round_mode = settings["round"][1]
    if "empty" in settings:
        rule.empty = settings["empty"][1]
    letters_bad = any(re.match(r"(?i)\s*letters\s*=", _lines(text)[n - 1]) for n, _ in faults)
    if "pass" in settings:
        number, value = settings["pass"]
        # A letter first: a course whose letters are digits ('4' of 1 to 6) passes at one.
        cut = [c for letter, c in rule.letters if letter.lower() == value.lower()]
        if cut:
            rule.pass_mark, rule.pass_letter = cut[0], value
        elif _SIGNED.fullmatch(value):
            rule.pass_mark = Fraction(value)
        elif letters_bad:
            pass  # the letters line is at fault already
        else:
            if value:
                faults.append((number, f"'{value}' is neither a grade nor a letter of "
                                       "'letters'"))
    mentions = []
    if not faults:
        if not components:
            faults.append((None, "no component"))
        else:
            total = sum(Fraction(c.weight_text) for c in components if not c.extra)
            if total != 100:
                faults.append((None, f"the weights add up to {decimal_text(total)}%, not 100%"))
                mentions.append(decimal_text(total))
    if faults:
        raise RuleError(sorted(faults, key=lambda f: (f[0] is None, f[0] or 0)), mentions)
    return rule


# --- Grading ---------------------------------------------------------------------------

@dataclass
class Score:
    points: Fraction
    maximum: Fraction

    @property
    def share(self):
        return Fraction(100) * self.points / self.maximum


class NotGradable(Exception):
    """The student cannot be graded by this component."""


def kept(component, scores):
    """The scores the summary takes, after drop then best, chosen by share."""
    scores = list(scores)
    n = len(scores)
    if component.drop is not None:
        if n <= component.drop:
            raise NotGradable(f"{component.name}: {n} scores, drop {component.drop}")
        # sorted() is stable: among equal shares the earlier column goes first.
        order = sorted(range(n), key=lambda i: scores[i].share)
        gone = set(order[:component.drop])
        scores = [s for i, s in enumerate(scores) if i not in gone]
    if component.best is not None:
        if len(scores) < component.best:
            raise NotGradable(f"{component.name}: {len(scores)} scores, best {component.best}")
        order = sorted(range(len(scores)), key=lambda i: -scores[i].share)
        keep = set(order[:component.best])
        scores = [s for i, s in enumerate(scores) if i in keep]
    if not scores:
        raise NotGradable(f"{component.name}: no score")
    return scores


def value(component, scores):
    """The component's value, out of 100, of a student's scores (Score) in it."""
    scores = kept(component, scores)
    summary = component.summary or "mean"
    shares = [s.share for s in scores]
    if summary == "points":
        return Fraction(100) * sum(s.points for s in scores) / sum(s.maximum for s in scores)
    if summary == "median":
        return exact.median(shares)
    if summary == "lowest":
        return min(shares)
    if summary == "highest":
        return max(shares)
    return sum(shares) / len(shares)


def round_to(g, step, mode):
    q = g / step
    low = q.numerator // q.denominator  # floor
    rest = q - low
    if mode == "down" or rest == 0:
        n = low
    elif mode == "up":
        n = low + 1
    elif rest != Fraction(1, 2):
        n = low + (1 if rest > Fraction(1, 2) else 0)
    elif mode == "half-even":
        n = low if low % 2 == 0 else low + 1
    else:  # half-up: away from zero
        n = low + 1 if q > 0 else low
    return n * step


def letter_of(rule, g):
    for letter, cut in rule.letters:
        if g >= cut:
            return letter
    return rule.letters[-1][0] if rule.letters else None


@dataclass
class Graded:
    exact: Fraction  # the weighted sum
    grade: Fraction  # rounded where the rule rounds
    values: dict  # component key -> value
    letter: str
    passed: bool
    text: str


def grade(rule, scores):
    """The Graded of a student's scores: {component key: [Score]}; NotGradable when a
    component has too few."""
    values = {c.key: value(c, scores[c.key]) for c in rule.components}
    g = sum(c.weight * values[c.key] for c in rule.components) / 100
    rounded = g if rule.round_step is None else round_to(g, rule.round_step, rule.round_mode)
    short = any(c.at_least is not None and values[c.key] < c.at_least for c in rule.components)
    passed = rounded >= rule.pass_mark and not short
    text = decimal_text(rounded) if rule.round_step is not None else grade_text(
        g, rule.thresholds())
    return Graded(g, rounded, values, letter_of(rule, rounded), passed, text)


# --- Printing ----------------------------------------------------------------------------

def decimal_text(x):
    """A value with a finite decimal expansion, written exactly, no trailing zeros."""
    if x == 0:
        return "0"
    sign = "-" if x < 0 else ""
    x = abs(x)
    places = 0
    while (x * 10 ** places).denominator != 1:
        places += 1
        if places > 10000:
            raise ValueError(f"{x} has no finite decimal expansion")
    digits = str((x * 10 ** places).numerator).rjust(places + 1, "0")
    whole, frac = digits[:len(digits) - places], digits[len(digits) - places:].rstrip("0")
    return sign + whole + ("." + frac if frac else "")


def grade_text(g, thresholds):
    """The exact grade as printed: half-even to 12 significant digits in %g form, with more
    digits wherever 12 would read on the other side of a threshold than g is."""
    digits = exact.DIGITS
    while g != 0:
        q, e = exact._rounded(abs(g), digits)
        shown = Fraction(q) * Fraction(10) ** (e - digits + 1) * (1 if g > 0 else -1)
        if all((shown >= t) == (g >= t) for t in thresholds):
            break
        digits += 1
    return exact._text(g, digits)


def report(entries, rule, all_students=False, output="text"):
    """The report of (name, Graded or None for a student who cannot be graded, listed only
    with --all): the failing students, or every one, in the byte order of the names."""
    lines = []
    lettered = bool(rule.letters)
    if output == "csv":
        lines.append(("name,grade,letter,result" if lettered else "name,grade,result")
                     if all_students else "name,grade")
    for name, graded in sorted(entries, key=lambda s: s[0].encode("utf-8")):
        if graded is None:
            if not all_students:
                continue
            fields = [name, "", "", "incomplete"] if lettered else [name, "", "incomplete"]
            if output != "csv":
                fields = [name, "-", "incomplete"]
        elif not all_students:
            if graded.passed:
                continue
            fields = [name, graded.text]
        else:
            fields = ([name, graded.text] + ([graded.letter] if lettered else [])
                      + ["pass" if graded.passed else "fail"])
        if output == "csv":
            lines.append(",".join(map(exact.csv_field,
                                      [exact.defused(fields[0])] + fields[1:])))
        else:
            lines.append(" ".join(fields))
    return "".join(line + "\n" for line in lines)
