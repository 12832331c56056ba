"""Counts, under callgrind, the instructions each case of the cost study runs. Counts do not
depend on the machine's load: the same binary gives the same counts in every run.

Students on libstdc++ run every size from 256 up, to 131072 for the linear cases and 8192
for the quadratic ones; the record and library axes run 1024 and 2048, enough for the cost
of a move. Writes instructions.csv (method,record,library,passing,n,instructions), moves.csv
(method,passing,n,moves: the element moves the model predicts, counted on each class) and
cache.csv (method,passing,n,d1_misses,ll_misses: callgrind's cache simulation of the lists
and split_fails at one large size).

With --check DIR, the counts made here are then compared with the same rows of
DIR/instructions.csv and DIR/moves.csv, the committed data: a count more than
CHECK_TOLERANCE away, or a move count that differs at all, means the data no longer follows
from the code."""
import argparse
import concurrent.futures
import csv
import os
import re
import subprocess
import sys
import tempfile

from .cases import LIBRARIES, METHODS, METHOD_NAMES, RECORD_NAMES, SHARE_NAMES

CACHE_METHODS = ["list_erase", "list_erase_scattered", "split_fails"]

# How far a fresh count may lie from the committed one, as a share of it. On one toolchain
# the counts are exact, the same to the instruction in every run; a newer build of glibc or
# of the C++ library may move the few instructions of a call to malloc, free or memmove. 0.5%
# lets such drift pass (2 instructions a student in the smallest case, which runs about 400 a
# student at 256), while a change to the code counted shows: the grading that left the
# committed data behind ran 60 instructions a student more, 5% to 13% of every linear case at
# 256 and 512.
CHECK_TOLERANCE = 0.005
REGENERATE = "make instructions && make docs-data DATA=instructions && make docs"


class CountError(Exception):
    pass


def library_program(text):
    library, _, program = text.partition("=")
    if library not in LIBRARIES or not program:
        raise argparse.ArgumentTypeError(
            f"'{text}' is not LIBRARY=PROGRAM with LIBRARY one of " + ", ".join(LIBRARIES))
    return library, program


def parse(argv):
    parser = argparse.ArgumentParser(prog="fails_study instructions", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", required=True, metavar="DIR",
                        help="where the CSV files go")
    parser.add_argument("--program", required=True, action="append", type=library_program,
                        metavar="LIBRARY=PROGRAM",
                        help="split_instructions built against LIBRARY (libstdc++ needed; "
                        "libc++ for the library axis); may be repeated")
    parser.add_argument("--small", action="store_true",
                        help="only 256 and 512 (CI): enough to see that nothing has rotted")
    parser.add_argument("--check", metavar="DIR",
                        help="then compare the counts with the same rows of DIR's "
                        "instructions.csv and moves.csv (docs/data), and fail where they differ")
    args = parser.parse_args(argv)
    args.programs = dict(args.program)
    if "libstdc++" not in args.programs:
        parser.error("--program libstdc++=PROGRAM is needed")
    return args


def sizes(top):
    n = 256
    while n <= top:
        yield n
        n *= 2


def cases(programs, small):
    for library in programs:
        for record in RECORD_NAMES:
            full = library == "libstdc++" and record == "student"
            for method in METHODS:
                for share in SHARE_NAMES:
                    if small:
                        chosen = [256, 512] if full else [256]
                    elif not full:
                        chosen = [1024, 2048]
                    else:
                        chosen = sizes(8192 if share in method.quadratic else 131072)
                    for n in chosen:
                        yield (method.name, record, library, share, n)


def run(program, case, work, cache=False):
    """callgrind's event totals for one case, and the moves the program counted."""
    method, record, _, share, n = case
    out = os.path.join(work, "-".join(map(str, case)) + (".cache" if cache else "") + ".cg")
    command = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
               f"--callgrind-out-file={out}"]
    if cache:
        command.append("--cache-sim=yes")
    result = subprocess.run(command + [program, method, record, share, str(n)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise CountError(f"{' '.join(map(str, case))} failed:\n{result.stderr}")
    events, totals = None, None
    with open(out) as f:
        for line in f:
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith("totals:"):
                totals = [int(x) for x in line.split()[1:]]
    os.remove(out)
    moves = re.search(r"model moves (\d+)", result.stdout)
    if events is None or totals is None or moves is None:
        raise CountError(f"{' '.join(map(str, case))}: no counts in callgrind's output")
    return dict(zip(events, totals)), int(moves.group(1))


def stale_rows(counts, moves, committed_dir):
    """What the committed data says otherwise than the counts just made, a line a row, and
    how many rows were compared; rows the committed data lacks are not compared."""
    from .data import read_counts, read_moves
    committed, committed_moves = read_counts(committed_dir), read_moves(committed_dir)
    path = os.path.join(committed_dir, "instructions.csv")
    stale, compared = [], 0
    for method, record, library, share, n, fresh in counts:
        old = committed.get((method, record, library, share, n))
        if old is None:
            continue
        compared += 1
        if abs(fresh - old) > CHECK_TOLERANCE * old:
            stale.append(f"{path}: {method},{record},{library},{share},{n} holds {old:,} "
                         f"instructions, and this code runs {fresh:,} "
                         f"({(fresh - old) / old:+.2%}, beyond {CHECK_TOLERANCE:.1%})")
    path = os.path.join(committed_dir, "moves.csv")
    for (method, share, n), fresh in moves.items():
        old = committed_moves.get((method, share, n))
        if old is None:
            continue
        compared += 1
        if fresh != old:
            stale.append(f"{path}: {method},{share},{n} holds {old:,} moves, and this code "
                         f"counts {fresh:,}")
    return stale, compared


def write_csv(path, header, rows):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(header)
        w.writerows(rows)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    todo = list(cases(args.programs, args.small))
    cache_n = 4096 if args.small else 262144
    cache_cases = [(m, "student", "libstdc++", "half", cache_n) for m in CACHE_METHODS]
    jobs = os.cpu_count() or 2
    print(f"fails_study instructions: {len(todo)} counts and {len(cache_cases)} cache "
          f"simulations under callgrind, on {jobs} cores", file=sys.stderr, flush=True)
    counts, moves, cache = [], {}, []
    try:
        with tempfile.TemporaryDirectory() as work, \
                concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            # The largest first, so that the longest runs do not end up alone at the end.
            order = sorted(todo, key=lambda c: -c[4])
            futures = {pool.submit(run, args.programs[c[2]], c, work): c for c in order}
            futures.update({pool.submit(run, args.programs["libstdc++"], c, work, True):
                            ("cache",) + c for c in cache_cases})
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                case = futures[future]
                try:
                    events, model = future.result()
                except CountError:
                    # Stop at the first failure rather than wait for every other count.
                    for pending in futures:
                        pending.cancel()
                    raise
                if case[0] == "cache":
                    method, _, _, share, n = case[1:]
                    cache.append((method, share, n, events["D1mr"] + events["D1mw"],
                                  events["DLmr"] + events["DLmw"]))
                else:
                    counts.append(case + (events["Ir"],))
                    if case[1] == "student" and case[2] == "libstdc++":
                        moves[(case[0], case[3], case[4])] = model
                print(f"fails_study instructions: [{done}/{len(futures)}] "
                      f"{' '.join(map(str, case))}", file=sys.stderr, flush=True)
    except (CountError, OSError) as e:
        sys.exit(f"fails_study instructions: {e}")

    def order(row):
        return (METHOD_NAMES.index(row[0]), RECORD_NAMES.index(row[1]), row[2],
                SHARE_NAMES.index(row[3]), row[4])

    write_csv(os.path.join(args.output, "instructions.csv"),
              ["method", "record", "library", "passing", "n", "instructions"],
              sorted(counts, key=order))
    write_csv(os.path.join(args.output, "moves.csv"), ["method", "passing", "n", "moves"],
              [(method, share, n, m) for (method, share, n), m in
               sorted(moves.items(), key=lambda i: (METHOD_NAMES.index(i[0][0]),
                                                    SHARE_NAMES.index(i[0][1]), i[0][2]))])
    write_csv(os.path.join(args.output, "cache.csv"),
              ["method", "passing", "n", "d1_misses", "ll_misses"],
              sorted(cache, key=lambda r: METHOD_NAMES.index(r[0])))
    print(f"fails_study instructions: wrote instructions.csv ({len(counts)} counts), moves.csv "
          f"and cache.csv in {args.output}", file=sys.stderr)
    if args.check:
        stale, compared = stale_rows(counts, moves, args.check)
        if stale:
            sys.exit("\n".join(f"fails_study instructions: {line}" for line in stale) +
                     f"\nfails_study instructions: the data in {args.check} no longer follows "
                     f"from this code; regenerate it: {REGENERATE}")
        print(f"fails_study instructions: {compared} rows the same as in {args.check}",
              file=sys.stderr)
    return 0
