#!/usr/bin/env python3
"""Checks grade_class's verdicts and printed grades against exact arithmetic (exact.py): the
report must be, line for line, the failing students in name order with their exact grades
rounded half-even to 12 significant digits, with more digits where 12 would round a failing
grade up to 60. Exits non-zero on any difference.

verdicts: classes aimed at the pass mark, scores with 9 to 12 decimals whose grade lies
within 1e-8 of 60 or on it. grades: every student's scores equal, so that the exact grade is
the score, of 1 to 15 significant digits, from about 1e-30 to 1e40, both signs, all failing."""
import argparse
import decimal
import random
import subprocess
import sys
from decimal import Decimal as D

# Run from the source tree, as a test: leave no __pycache__ behind in it.
sys.dont_write_bytecode = True
import exact  # noqa: E402  (beside this script)

PASS_MARK = D(60)
# Far more digits than any score here spans (1e-30 to 1e40, under 80 digits), so that the
# targets the verdict classes aim at are exact.
CONTEXT = decimal.Context(prec=2000, rounding=decimal.ROUND_HALF_EVEN)


def graded(texts):
    """The exact grade of a student's scores as typed: midterm, final, homework..."""
    scores = [exact.score(t) for t in texts]
    return exact.grade(scores[0], scores[1], scores[2:])


def verdict_class(rng, count):
    """(class text lines, expected report lines) aimed at the pass mark."""
    lines, expected = [], []
    for i in range(count):
        places = rng.randint(9, 12)
        midterm = f"{rng.uniform(0, 100):.{places}f}"
        final = f"{rng.uniform(0, 100):.{places}f}"
        homework_count = rng.choice([1, 2, 3, 4])
        offset = D(rng.choice([0, 0, 1, -1, 5, -5]))
        target = PASS_MARK + offset * D(10) ** -rng.randint(8, 13)
        needed = (target - D("0.2") * D(midterm) - D("0.4") * D(final)) / D("0.4")
        score = D(f"{float(needed) + rng.uniform(-1e-9, 1e-9) * rng.choice([0, 1]):.{places}f}")
        # At most 15 significant digits, so that the score as typed is its shortest
        # decimal form and what grade_class decides on.
        score = score.quantize(D(10) ** -min(places, 15 - len(str(int(abs(score))))))
        homework = [str(score)] * homework_count
        name = f"S{i:06d}"
        lines.append(" ".join([name, midterm, final] + homework))
        g = graded([midterm, final] + homework)
        if exact.fails(g):
            expected.append(f"{name} {exact.grade_text(g)}")
    return lines, sorted(expected)


def grade_class_lines(rng, count):
    """(class text lines, expected report lines) whose grades span the double's range."""
    lines, expected = [], []
    for i in range(count):
        significant = rng.randint(1, 15)
        mantissa = rng.randint(10 ** (significant - 1), 10 ** significant - 1)
        x = D(mantissa).scaleb(rng.randint(-30, 25)) * (1 if rng.random() < 0.5 else -1)
        if x >= PASS_MARK:
            x = -x
        score = f"{x:e}"
        name = f"S{i:06d}"
        lines.append(f"{name} {score} {score} {score}")
        expected.append(f"{name} {exact.grade_text(graded([score] * 3))}")
    return lines, sorted(expected)


KINDS = {"verdicts": verdict_class, "grades": grade_class_lines}


class CheckError(Exception):
    pass


def run_grade_class(program, text):
    try:
        result = subprocess.run([program], input=text.encode(), capture_output=True,
                                timeout=600)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise CheckError(f"cannot run {program}: {e}") from e
    if result.returncode != 0:
        message = result.stderr.decode(errors="replace").strip()
        raise CheckError(f"{program} exited with status {result.returncode}"
                         + (f": {message}" if message else ""))
    return result.stdout.decode(errors="replace").splitlines()


def check(kind, program, seed, count, shown=10):
    """True when grade_class's report is exactly the expected one; says so, labelled."""
    with decimal.localcontext(CONTEXT):
        lines, expected = KINDS[kind](random.Random(seed), count)
    out = run_grade_class(program, "\n".join(lines) + "\n")
    if not expected:
        raise CheckError(f"{kind}: no student of {count} fails: nothing would be checked; "
                         "give a larger --count")
    differ = [(k, got, want) for k, (got, want) in enumerate(zip(out, expected), 1)
              if got != want]
    print(f"check_exact: {kind}: {count} students (seed {seed}), {len(expected)} failing, "
          f"grade_class printed {len(out)} lines, {len(differ)} differ")
    for k, got, want in differ[:shown]:
        print(f"check_exact: {kind}: line {k}: grade_class '{got}', exact '{want}'")
    if len(differ) > shown:
        print(f"check_exact: {kind}: and {len(differ) - shown} more lines differ")
    if not out:
        print(f"check_exact: {kind}: grade_class printed nothing")
    elif len(out) != len(expected):
        print(f"check_exact: {kind}: grade_class printed {len(out)} lines, "
              f"the exact report has {len(expected)}")
    return bool(out) and not differ and len(out) == len(expected)


def positive(text):
    value = whole(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not a positive whole number")
    return value


def whole(text):
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a whole number") from None


def parse(argv):
    parser = argparse.ArgumentParser(prog="check_exact", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--grade-class", required=True, metavar="PATH",
                        help="the grade_class program to check")
    parser.add_argument("--seed", required=True, type=whole, help="the random classes' seed")
    parser.add_argument("--count", required=True, type=positive, metavar="N",
                        help="students in each class")
    parser.add_argument("--kind", choices=["verdicts", "grades", "both"], default="both",
                        help="which check to run (default both)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    kinds = list(KINDS) if args.kind == "both" else [args.kind]
    passed = True
    try:
        for kind in kinds:
            passed = check(kind, args.grade_class, args.seed, args.count) and passed
    except CheckError as e:
        print(f"check_exact: {e}", file=sys.stderr)
        return 1
    print("check_exact: " + ("every line agrees" if passed else "FAILED"))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
