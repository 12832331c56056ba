"""Generated class files, the same for the same arguments: each student has a name of 3 to
12 letters, a midterm, a final and 1 to 10 homework scores, with up to two decimals. A share
of them pass, with every score 60 or more; the others' are all below 59. With --csv, the same
students as a spreadsheet exports them: a header, then one row a student with ten homework
columns, those a student has not done left empty (grade it with --missing skip)."""
import argparse
import random
import string
import sys

from .arguments import at_least

DEFAULT_SEED = 2026
MAX_HOMEWORK = 10


def score(rng, low, high):
    value = rng.uniform(low, high)
    return f"{value:.{rng.choice((0, 1, 2))}f}"


def write_class(out, students, share, seed=DEFAULT_SEED, progress=None, csv=False):
    rng = random.Random(seed)
    if csv:
        out.write("Name,Midterm,Final," +
                  ",".join(f"HW {i}" for i in range(1, MAX_HOMEWORK + 1)) + "\n")
    passing = set(rng.sample(range(students), round(share * students)))
    letters = string.ascii_letters
    step = max(students // 10, 1)
    for i in range(students):
        if progress and i % step == 0 and students >= 100000:
            progress(f"{i:,} of {students:,} students written")
        low, high = (60, 100) if i in passing else (0, 58.9)
        name = "".join(rng.choice(letters) for _ in range(rng.randint(3, 12)))
        scores = [score(rng, low, high) for _ in range(2 + rng.randint(1, MAX_HOMEWORK))]
        if csv:
            out.write(name + "," + ",".join(scores) + "," * (MAX_HOMEWORK + 2 - len(scores)) +
                      "\n")
        else:
            out.write(name + " " + " ".join(scores) + "\n")


def share_of_students(text):
    try:
        value = float(text)
    except ValueError:
        value = -1.0
    if not 0 <= value <= 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not a share from 0 to 1")
    return value


def parse(argv):
    parser = argparse.ArgumentParser(prog="fails_study class", description=__doc__ +
                                     " Writes the class to standard output.")
    parser.add_argument("--students", required=True, type=at_least(0, "a number of students"),
                        metavar="N")
    parser.add_argument("--share", required=True, type=share_of_students, metavar="S",
                        help="the share of students passing, 0 to 1")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED,
                        help=f"default {DEFAULT_SEED}")
    parser.add_argument("--csv", action="store_true",
                        help="the same students as CSV under a header, empty cells for "
                             "homework not done")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    write_class(sys.stdout, args.students, args.share, args.seed,
                lambda message: print(f"fails_study class: {message}", file=sys.stderr), args.csv)
    return 0
