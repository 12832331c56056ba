#!/usr/bin/env python3
"""Checks grade_class's grading by a course's rule (--rule=FILE) against the oracle
(course_rule.py, gradebook.py): generates classes and their rules from a seed, runs
    grade_class --rule=FILE --all [--output=csv] [--incomplete=report --missing=skip] CLASS
and compares standard output line for line, and the exit status, with what the oracle works
out. Prints the first differences and exits non-zero on any.

The rules: two to four components of midterm, final, homework, quiz, lab, project and
essay (chosen with --column), a bonus sometimes extra; weights as typed with decimals, 12.5
and 33.33 among them; means of three quizzes, medians, points, lowest, highest, drop and
best; letters; each rounding mode; `at least`; `empty`. Scores out of 7, 9 and 11, by `out
of` or as the gradebook states it: in the header (`Quiz 1 [Total Pts: 9 Score] |4101`,
`Quiz 1 [9]`), in a points row, or in a `Quiz 1 - Max Points` column. Students aimed exactly
at the pass mark, at each letter's cut-off, at the halves between the rounding's steps and at
`at least`, and 1e-12 to 1e-9 either side, besides students with random scores, empty and
excused cells, and students who cannot be graded. Then rules that cannot be read: the run
must fail, print nothing, and name every bad line as FILE:LINE:."""
import argparse
import csv
import io
import os
import random
import shlex
import subprocess
import sys
import tempfile
from fractions import Fraction as F

sys.dont_write_bytecode = True
import course_rule  # noqa: E402  (beside this script)
import gradebook  # noqa: E402

MAXIMA = [7, 9, 11]
# Weights whose reciprocal is a finite decimal, so that a student can be aimed at a grade
# exactly by the component that carries one.
SMOOTH = ["10", "12.5", "20", "25", "40", "50", "16", "32", "62.5"]
OFFSETS = [F(0), F(0), F(1, 10 ** 9), F(-1, 10 ** 9), F(5, 10 ** 10), F(-5, 10 ** 10),
           F(1, 10 ** 12), F(-1, 10 ** 12)]
LETTERS = [
    [("A", "93"), ("A-", "90"), ("B+", "87"), ("B", "83"), ("B-", "80"), ("C+", "77"),
     ("C", "73"), ("C-", "70"), ("D", "60"), ("F", "0")],
    [("A", "90"), ("B", "80"), ("C", "70"), ("D", "60"), ("F", "0")],
    [("Pass", "50"), ("Fail", "-100")],
    [("H", "84.5"), ("M", "72.25"), ("P", "59.995"), ("N", "0")],
]
STEPS = ["1", "0.5", "0.1", "0.25", "2", "0.01"]


class CheckError(Exception):
    pass


def dec(x):
    return course_rule.decimal_text(x)


def finite(x):
    d = x.denominator
    for p in (2, 5):
        while d % p == 0:
            d //= p
    return d == 1


# --- The rule ----------------------------------------------------------------------------

def columns_of(name, count, rng):
    """Titles of a component's columns, as its name or the role's title rules take them."""
    if name == "midterm":
        return ["Midterm"]
    if name == "final":
        return [rng.choice(["Final Exam", "Final"])]
    if name in ("project", "bonus") and count == 1:
        return [name.capitalize()]
    form = {"homework": rng.choice(["HW {}", "Homework {}"]), "quiz": "Quiz {}",
            "lab": rng.choice(["Lab{}", "lab-{}", "Lab {}"]), "essay": "Essay {}",
            "bonus": "Bonus {}", "project": "Project {}"}[name]
    ids = "ABCDE" if name == "essay" else range(1, count + 1)
    return [form.format(i) for i in list(ids)[:count]]


def make_rule(rng):
    """(components as dicts, rule text, extra options)."""
    names = rng.sample(["midterm", "final", "homework", "quiz", "lab", "project", "essay"],
                       rng.randint(2, 4))
    comps = []
    for name in names:
        count = 1 if name in ("midterm", "final", "project") else {
            "quiz": 3, "homework": rng.randint(2, 5), "lab": rng.randint(2, 4),
            "essay": rng.randint(2, 3)}[name]
        comps.append({"name": name, "count": count})
    if rng.random() < 0.4:
        comps.append({"name": "bonus", "count": rng.choice([1, 1, 2]), "extra": True,
                      "weight": rng.choice(["5", "2.5", "10"])})
    plain = [c for c in comps if not c.get("extra")]
    # The weights: one from SMOOTH, the rest splitting what is left, as decimals.
    if len(plain) == 3 and any(c.get("extra") for c in comps) and rng.random() < 0.5:
        for c, w in zip(plain, ["33.33", "33.33", "33.34"]):
            c["weight"] = w
    else:
        plain[0]["weight"] = rng.choice(SMOOTH)
        left = 100 - F(plain[0]["weight"])
        unit = rng.choice([F(1), F(1, 2), F(1, 100), F(5)])
        for c in plain[1:-1]:
            w = unit * rng.randint(1, max(1, int(left / unit / 2)))
            c["weight"] = dec(min(w, left))
            left -= F(c["weight"])
        if len(plain) > 1:
            plain[-1]["weight"] = dec(left)
    for c in comps:
        series = c["count"] > 1
        c["summary"] = rng.choice(["mean", "median", "points", "lowest", "highest", None]) \
            if series or rng.random() < 0.2 else None
        c["drop"] = rng.choice([None, None, 1]) if c["count"] >= 3 else None
        c["best"] = (rng.choice([None, None, c["count"] - (c["drop"] or 0) - 1])
                     if c["count"] - (c["drop"] or 0) >= 3 else None)
        c["out_of"] = rng.choice([None, None] + MAXIMA)
        c["at_least"] = rng.choice([None] * 4 + ["40", "50.5"])
        c["series"] = series or bool(c["summary"] or c["drop"] or c["best"])
    lines = ["# generated"] if rng.random() < 0.5 else []
    for c in comps:
        parts = []
        if c["summary"]:
            parts.append(c["summary"])
        if c["drop"]:
            parts.append(f"drop {c['drop']}")
        if c["best"]:
            parts.append(f"best {c['best']}")
        if c["out_of"]:
            parts.append(rng.choice(["out of", "Out Of"]) + f" {c['out_of']}")
        if c["at_least"]:
            parts.append(f"at least {c['at_least']}")
        if c.get("extra"):
            parts.append("extra")
        rng.shuffle(parts)
        name = rng.choice([c["name"], c["name"].upper(), c["name"].capitalize()])
        lines.append(" ".join([f"{name} = {c['weight']}%"] + parts)
                     + rng.choice(["", "", "  # a note"]))
    letters = rng.choice([None, None] + LETTERS)
    if letters:
        lines.append("letters = " + ", ".join(f"{a} {x}" for a, x in letters))
    pass_mark = rng.choice([None, "60", "55.5", "letter"]) if letters else rng.choice(
        [None, "60", "50", "65.25"])
    if pass_mark == "letter":
        pass_mark = rng.choice([a for a, x in letters[:-1]])
    if pass_mark:
        lines.append(f"pass = {pass_mark}")
    if rng.random() < 0.5:
        lines.append(f"round = {rng.choice(STEPS)} "
                     + rng.choice(["half-up", "half-even", "up", "down", "Half-Up"]))
    empty = rng.choice([None, None, "error", "zero", "skip"])
    if empty:
        lines.append(f"empty = {empty}")
    rng.shuffle(lines)
    options = []
    if any(c["name"] == "essay" for c in comps):
        options.append(rng.choice(["--column=essay=essay *", "--column=ESSAY=Essay*"]))
    return comps, "\n".join(lines) + "\n", options


# --- The class ---------------------------------------------------------------------------

def realize(c, maxima, v, rng):
    """Cells of a component's columns whose summary is exactly v, or None. The scores that
    drop or best leave out are below every kept one, so that no tie decides."""
    n = len(maxima)
    if v < 0:
        return None
    if not c["series"]:
        return [dec(v * maxima[0] / 100)]
    k = n - (c["drop"] or 0)
    if c["best"]:
        k = min(k, c["best"])
    half = lambda top: F(rng.randint(0, max(0, int(2 * top))), 2)  # noqa: E731
    summary = c["summary"] or "mean"
    if summary == "mean":
        deltas = [half(10) - 5 for _ in range(k - 1)]
        shares = [v + d for d in deltas] + [v - sum(deltas)]
    elif summary == "median":
        d = half(4) if k % 2 == 0 else F(0)
        lower = [v - d - half(15) for _ in range((k - 1) // 2)]
        upper = [v + d + half(15) for _ in range((k - 1) // 2)]
        shares = lower + ([v - d, v + d] if k % 2 == 0 else [v]) + upper
    elif summary == "lowest":
        shares = [v] + [v + half(20) for _ in range(k - 1)]
    elif summary == "highest":
        shares = [v] + [v - half(20) for _ in range(k - 1)]
    else:  # points: the last kept score makes the sum
        shares = [v + half(10) - 5 for _ in range(k - 1)]
    kept = rng.sample(range(n), k)
    cells = [None] * n
    if summary == "points":
        points = [x * maxima[i] / 100 for x, i in zip(shares, kept[:-1])]
        last = v * sum(maxima[i] for i in kept) / 100 - sum(points)
        shares.append(100 * last / maxima[kept[-1]])
        for p, i in zip(points + [last], kept):
            cells[i] = dec(p)
    else:
        rng.shuffle(shares)
        for x, i in zip(shares, kept):
            cells[i] = dec(x) + "%" if rng.random() < 0.05 else dec(x * maxima[i] / 100)
    if min(shares) < 0:
        return None
    for i in range(n):
        if cells[i] is None:
            low = min(shares)  # not a finite decimal where `points` made it
            x = F(int(low * 2), 2) - F(rng.randint(1, 30), 2)
            x = x if x >= 0 else F(int(low * 10 ** 6), 2 * 10 ** 6)
            if not 0 <= x < low:
                return None
            cells[i] = dec(x * maxima[i] / 100)
    return cells


def scores_of(cells, maxima):
    return [gradebook.score_of(t, m, False) for t, m in zip(cells, maxima)
            if not (gradebook.is_blank(t) or gradebook.is_excused(t))]


def make_class(rng, comps, rule, empty, incomplete, students):
    """(CSV text, aimed students, of which hit exactly)."""
    layout = rng.choice(["header", "sakai", "points", "maxcol", "none"])
    columns = []  # (component name, title, maximum, stated in the gradebook)
    for c in comps:
        for t in columns_of(c["name"], c["count"], rng):
            m = c["out_of"] or rng.choice(MAXIMA + [100])
            stated = m != 100 or rng.random() < 0.3
            if c["out_of"]:
                # `out of` wins: the gradebook states the same, a different one, or nothing.
                stated = rng.random() < 0.5
                shown = m if rng.random() < 0.8 else rng.choice([10, 100])
            else:
                shown = m
            if layout == "none" and m != 100 and not c["out_of"]:
                m = shown = 100
                stated = False
            columns.append((c["name"], t, m, shown if stated and layout != "none" else None))
    rng.shuffle(columns)
    header = ["Name", "ID"]
    for k, (_, t, _, shown) in enumerate(columns):
        if shown is not None and layout == "header":
            header.append(f"{t} [Total Pts: {shown} Score] |{4100 + k}")
        elif shown is not None and layout == "sakai":
            header.append(f"{t} [{shown}]")
        else:
            header.append(t)
        if layout == "maxcol" and shown is not None:
            header.append(f"{t} - Max Points")
    by_name = {c["name"]: [k for k, col in enumerate(columns) if col[0] == c["name"]]
               for c in comps}
    maxima = {name: [columns[k][2] for k in ks] for name, ks in by_name.items()}

    targets = [rule.pass_mark] + [x for _, x in rule.letters]
    if rule.round_step:
        targets += [t + s * rule.round_step / 2 for t in targets for s in (-1, 1)]
    targets = [t for t in targets if t >= 1]  # every score is at least 0
    free = [c for c in comps if finite(100 / F(c["weight"])) and F(c["weight"]) > 0]

    rows, aimed, hit = [], 0, 0
    for i in range(students):
        kind = rng.choice(["aimed"] * 6 + ["random"] * 3 + ["incomplete"] * incomplete)
        cells = None
        if kind == "aimed":
            cells, target = aim(rng, comps, maxima, targets, free)
            if cells is not None:
                aimed += 1
                by = {c["name"]: scores_of(cells[c["name"]], maxima[c["name"]]) for c in comps}
                hit += course_rule.grade(rule, by).exact == target
        if cells is None:
            cells = {c["name"]: [dec(F(rng.randint(0, m * 10), 10)) for m in maxima[c["name"]]]
                     for c in comps}
        if kind != "aimed":
            absent(rng, comps, cells, empty, kind == "incomplete")
        row = [f"S{rng.randint(0, 10 ** 6):06d}-{i}", str(1000 + i)]
        flat = [None] * len(columns)
        for c in comps:
            for k, text in zip(by_name[c["name"]], cells[c["name"]]):
                flat[k] = text
        for k, text in enumerate(flat):
            row.append(text)
            if layout == "maxcol" and columns[k][3] is not None:
                row.append(f"{columns[k][3]}.0")
        rows.append(row)
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(header)
    if layout == "points":
        w.writerow(["Points Possible", ""] + ["" if col[3] is None else str(col[3])
                                              for col in columns])
    w.writerows(rows)
    return out.getvalue(), aimed, hit


def aim(rng, comps, maxima, targets, free):
    """(cells by component, exact grade aimed at) of a student aimed at a threshold, or
    (None, None) when no try gives scores in range."""
    if not free:
        return None, None
    target = rng.choice(targets) + rng.choice(OFFSETS)
    f = rng.choice(free)
    floor = [c for c in comps if c["at_least"] and c is not f]
    for attempt in range(20):
        spread = 30 >> (attempt // 4)
        values = {}
        for c in comps:
            if c is f:
                continue
            values[c["name"]] = max(F(0), target + F(rng.randint(-2 * spread, 2 * spread), 2))
        if floor and rng.random() < 0.5:
            c = rng.choice(floor)
            values[c["name"]] = F(c["at_least"]) + rng.choice(OFFSETS)
        rest = sum(F(c["weight"]) * values[c["name"]] for c in comps if c is not f) / 100
        values[f["name"]] = (target - rest) * 100 / F(f["weight"])
        if not 0 <= values[f["name"]] <= 110:
            continue
        cells = {c["name"]: realize(c, maxima[c["name"]], values[c["name"]], rng)
                 for c in comps}
        if all(v is not None for v in cells.values()):
            return cells, target
    return None, None


def absent(rng, comps, cells, empty, incomplete):
    """Leaves out some cells: excused ones, and empty ones where the course skips or counts
    them as zero; for a student who cannot be graded, an exam or a whole series."""
    if incomplete:
        c = rng.choice(comps)
        if not c["series"]:
            cells[c["name"]][0] = rng.choice(["", "-", "EX", "excused"])
        else:
            need = (c["drop"] or 0) + (c["best"] or 1)
            keep = rng.randint(0, min(need, len(cells[c["name"]])) - 1)
            for k in rng.sample(range(len(cells[c["name"]])), len(cells[c["name"]]) - keep):
                cells[c["name"]][k] = "EX" if empty == "error" else rng.choice(["", "-", "EX"])
        return
    for c in comps:
        need = (c["drop"] or 0) + (c["best"] or 1)
        if not c["series"] or len(cells[c["name"]]) <= need or rng.random() < 0.8:
            continue
        k = rng.randrange(len(cells[c["name"]]))
        if empty == "error" or rng.random() < 0.3:
            cells[c["name"]][k] = rng.choice(["EX", "Excused"])
        else:
            cells[c["name"]][k] = rng.choice(["", "-"])


# --- Rules that cannot be read -------------------------------------------------------------

BAD_LINES = ["quiz = 10", "quiz = -5%", "2quiz = 10%", "lab = 10% drop 0", "lab = 10% best",
             "lab = 10% mean median", "lab = 10% out of 0", "lab = 10% curved",
             "round = 0 half-up", "round = 1 sideways", "empty = maybe",
             "letters = A 90, B 95, F 0", "letters = A 90, a 80, F 0", "letters = A 90, F 5",
             "pass = Z", "midterm"]


def bad_rule(rng):
    """(rule text, the bad lines' numbers, a text the refusal must name)."""
    if rng.random() < 0.2:
        return "midterm = 33.33%\nfinal = 33.33%\nhomework = 33.33%\n", [], "99.99"
    lines = ["midterm = 20%", "final = 40%", "homework = 40% median", "# a note", ""]
    chosen = rng.sample(BAD_LINES, rng.randint(1, 3))
    if "pass = Z" in chosen and any(t.startswith("letters") for t in chosen):
        chosen.remove("pass = Z")  # whether a pass mark is at fault beside bad letters is open
    for text in chosen:
        lines.insert(rng.randint(0, len(lines)), text)
    bad = [n for n, text in enumerate(lines, 1) if text in BAD_LINES]
    return "\n".join(lines) + "\n", bad, None


# --- Running -------------------------------------------------------------------------------

def run(program, argv):
    try:
        return subprocess.run([program] + argv, capture_output=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise CheckError(f"cannot run {program}: {e}") from e


def check_class(program, work, seed, k, students, shown):
    """Faults of one generated class, as lines; and (aimed, hit)."""
    rng = random.Random(f"{seed}:{k}")
    comps, rule_text, options = make_rule(rng)
    rule = course_rule.parse(rule_text)
    report = rng.random() < 0.5
    if report:
        options += ["--incomplete=report", "--missing=skip"]
    if rng.random() < 0.5:
        options.append("--output=csv")
    options.insert(0, "--all")
    empty = "skip" if report else rule.empty or "error"
    text, aimed, hit = make_class(rng, comps, rule, empty, 1 if report else 0, students)
    rule_path = os.path.join(work, f"class{k}.rule")
    class_path = os.path.join(work, f"class{k}.csv")
    with open(rule_path, "w") as f:
        f.write(rule_text)
    with open(class_path, "w") as f:
        f.write(text)
    argv = [f"--rule={rule_path}"] + options
    want = gradebook.outcome(text.encode(), argv, rule_text)
    if want.status not in (0, 3):
        raise CheckError(f"class {k}: the oracle refuses the generated class: {want.mentions}")
    done = run(program, argv + [class_path])
    got = done.stdout.decode("utf-8", errors="replace").splitlines()
    expected = want.stdout.splitlines()
    faults = []
    if done.returncode != want.status:
        err = done.stderr.decode("utf-8", errors="replace").strip()[:400]
        faults.append(f"exit status {done.returncode}, the oracle's {want.status}"
                      + (f"; standard error: {err}" if err else ""))
    differ = [(n, g, w) for n, (g, w) in enumerate(zip(got, expected), 1) if g != w]
    for n, g, w in differ[:shown]:
        faults.append(f"line {n}: grade_class '{g}', oracle '{w}'")
    if len(differ) > shown:
        faults.append(f"and {len(differ) - shown} more lines differ")
    if len(got) != len(expected):
        faults.append(f"grade_class printed {len(got)} lines, the oracle {len(expected)}")
    if faults:
        faults.insert(0, f"rule {rule_path}:\n        "
                      + rule_text.rstrip("\n").replace("\n", "\n        "))
        faults.insert(1, shlex.join(["grade_class"] + argv + [class_path]))
    return faults, aimed, hit, len(expected)


def check_refusal(program, work, seed, k):
    rng = random.Random(f"{seed}:bad:{k}")
    text, bad, mention = bad_rule(rng)
    try:
        course_rule.parse(text)
        raise CheckError(f"bad rule {k}: the oracle reads it")
    except course_rule.RuleError as e:
        if [n for n, _ in e.faults if n] != bad:
            raise CheckError(f"bad rule {k}: the oracle names lines "
                             f"{[n for n, _ in e.faults]}, not {bad}") from None
    rule_path = os.path.join(work, f"bad{k}.rule")
    class_path = os.path.join(work, "bad.csv")
    with open(rule_path, "w") as f:
        f.write(text)
    with open(class_path, "w") as f:
        f.write("Name,Midterm,Final,HW 1,HW 2\nBo,50,60,70,80\n")
    done = run(program, [f"--rule={rule_path}", "--all", class_path])
    err = done.stderr.decode("utf-8", errors="replace")
    faults = []
    if done.returncode == 0 or done.stdout:
        faults.append(f"exit status {done.returncode} and {len(done.stdout)} bytes of report "
                      "for a rule that cannot be read")
    for n in bad:
        if f"{os.path.basename(rule_path)}:{n}:" not in err:
            faults.append(f"standard error does not name line {n}")
    if mention and mention not in err:
        faults.append(f"standard error does not name '{mention}'")
    if faults:
        faults.insert(0, f"rule {rule_path}:\n        "
                      + text.rstrip("\n").replace("\n", "\n        "))
        faults.append("standard error was: " + err.strip()[:400])
    return faults


def whole(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a whole number") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not at least 1")
    return value


def main(argv=None):
    parser = argparse.ArgumentParser(prog="check_rules", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--grade-class", required=True, metavar="PATH",
                        help="the grade_class program to check")
    parser.add_argument("--seed", type=int, default=1, help="the classes' seed (default 1)")
    parser.add_argument("--classes", type=whole, default=200, metavar="N",
                        help="classes to generate (default 200)")
    parser.add_argument("--students", type=whole, default=40, metavar="N",
                        help="students in each class (default 40)")
    parser.add_argument("--bad-rules", type=whole, default=40, metavar="N",
                        help="rules that cannot be read (default 40)")
    parser.add_argument("--keep", metavar="DIR",
                        help="write the classes and rules here, and leave them")
    parser.add_argument("--shown", type=whole, default=5, metavar="N",
                        help="differing lines shown for each class (default 5)")
    args = parser.parse_args(sys.argv[1:] if argv is None else argv)
    with tempfile.TemporaryDirectory(prefix="check_rules.") as temporary:
        work = args.keep or temporary
        os.makedirs(work, exist_ok=True)
        try:
            return check(args, work)
        except CheckError as e:
            print(f"check_rules: {e}", file=sys.stderr)
            return 1


def check(args, work):
    failed = aimed = hit = lines = 0
    for k in range(args.classes):
        faults, a, h, n = check_class(args.grade_class, work, args.seed, k, args.students,
                                      args.shown)
        aimed, hit, lines = aimed + a, hit + h, lines + n
        if faults:
            failed += 1
            if failed <= 10:
                print(f"check_rules: class {k} (seed {args.seed}) differs:")
                for fault in faults:
                    print(f"    {fault}")
    bad = 0
    for k in range(args.bad_rules):
        faults = check_refusal(args.grade_class, work, args.seed, k)
        if faults:
            bad += 1
            if bad <= 5:
                print(f"check_rules: bad rule {k} (seed {args.seed}):")
                for fault in faults:
                    print(f"    {fault}")
    print(f"check_rules: {args.classes} classes (seed {args.seed}), {lines} report lines, "
          f"{aimed} students aimed at a threshold, {hit} exactly; {failed} classes differ; "
          f"{args.bad_rules} rules that cannot be read, {bad} not refused as they must be")
    if aimed and hit != aimed:
        # The oracle grades the students the generator aimed; a miss is the generator's fault.
        print(f"check_rules: the generator missed {aimed - hit} of its aims", file=sys.stderr)
        return 1
    if args.keep and (failed or bad):
        print(f"check_rules: the classes and rules are in {args.keep}")
    return 1 if failed or bad else 0


if __name__ == "__main__":
    sys.exit(main())
