#!/usr/bin/env python3
"""Writes a generated class file to standard output, the same for the same arguments.

Usage: make_class.py STUDENTS PASS_SHARE [SEED]

Each student has a name of 3 to 12 letters, a midterm, a final and 1 to 10 homework
scores, with up to two decimals. A share PASS_SHARE of them (0 to 1) pass: their scores
are all 60 or more; the others' are all below 59.
"""
import random
import string
import sys


def score(rng, low, high):
    value = rng.uniform(low, high)
    return f"{value:.{rng.choice((0, 1, 2))}f}"


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    students, share = int(sys.argv[1]), float(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 2026)
    passing = set(rng.sample(range(students), round(share * students)))
    letters = string.ascii_letters
    out = sys.stdout
    step = max(students // 10, 1)
    for i in range(students):
        if i % step == 0 and students >= 100000:
            print(f"make_class: {i:,} of {students:,} students written", file=sys.stderr)
        low, high = (60, 100) if i in passing else (0, 58.9)
        name = "".join(rng.choice(letters) for _ in range(rng.randint(3, 12)))
        scores = [score(rng, low, high) for _ in range(2 + rng.randint(1, 10))]
        out.write(name + " " + " ".join(scores) + "\n")


if __name__ == "__main__":
    main()
