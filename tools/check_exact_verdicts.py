#!/usr/bin/env python3
"""Checks grade_class's verdicts and printed grades against exact decimal arithmetic (Python's decimal):
random classes with 9 to 12 decimals aimed at the pass mark of 60. Prints how many lines differ.

Usage: check_exact_verdicts.py GRADE_CLASS CLASSES SEED
"""
import random
import subprocess
import sys
from decimal import Decimal as D, getcontext, ROUND_HALF_EVEN
getcontext().prec = 2000
prog = sys.argv[1]; n = int(sys.argv[2]); rng = random.Random(int(sys.argv[3]))
def dec(x, places):
    return f"{x:.{places}f}"
lines = []; expected = []
for i in range(n):
    places = rng.randint(9, 12)
    m = dec(rng.uniform(0, 100), places); f = dec(rng.uniform(0, 100), places)
    k = rng.choice([1, 2, 3, 4])
    target = D(60) + D(rng.choice([0, 0, 1, -1, 5, -5])) * D(10) ** -rng.randint(8, 13)
    h = (target - D("0.2") * D(m) - D("0.4") * D(f)) / D("0.4")
    hs = [dec(float(h) + rng.uniform(-1e-9, 1e-9) * rng.choice([0, 1]), places)]
    # keep at most 15 significant digits
    hs = [str(D(x).quantize(D(10) ** -min(places, 15 - len(str(int(abs(D(x)))))))) for x in hs]
    if k > 1:
        hs += [hs[0]] * (k - 1)
    name = f"S{i:06d}"
    lines.append(" ".join([name, m, f] + hs))
    def sig(x):
        return len(x.replace('-', '').replace('.', '').lstrip('0'))
    vals = [D(v) for v in hs]; vals.sort()
    med = vals[len(vals)//2] if len(vals) % 2 else (vals[len(vals)//2-1] + vals[len(vals)//2]) / 2
    g = D("0.2") * D(m) + D("0.4") * D(f) + D("0.4") * med
    if g < 60:
        p = 12
        while True:
            r = g.normalize()
            q = +g
            e = g.adjusted()
            rounded = g.quantize(D(10) ** (e - p + 1), rounding=ROUND_HALF_EVEN)
            if rounded.adjusted() > e:  # carry
                pass
            if rounded < 60 or p > 400:
                break
            p += 1
        s = format(rounded, 'f').rstrip('0').rstrip('.') if '.' in format(rounded, 'f') else format(rounded, 'f')
        if g == 0: s = "0"
        expected.append((name, s))
text = "\n".join(lines) + "\n"
out = subprocess.run([prog], input=text.encode(), capture_output=True).stdout.decode().splitlines()
exp = [f"{a} {b}" for a, b in sorted(expected)]
bad = [(x, y) for x, y in zip(out, exp) if x != y]
print(f"{n} classes, {len(exp)} failing, grade_class gave {len(out)} lines, {len(bad)} differ")
for b in bad[:10]: print(b)
if len(out) != len(exp): print("count differs")
