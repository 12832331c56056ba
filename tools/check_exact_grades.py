#!/usr/bin/env python3
"""Checks grade_class's printed grades against the exact grade rounded half-even to 12 significant
digits: random grades of 1 to 15 digits from 1e-30 to 1e25, both signs (each student's three
scores equal, so that the exact grade is the score). Prints lines, expected lines, differing lines.

Usage: check_exact_grades.py GRADE_CLASS SEED COUNT
"""
import random
import subprocess
import sys
from decimal import Decimal as D, getcontext, ROUND_HALF_EVEN
getcontext().prec = 60
rng = random.Random(int(sys.argv[2]))
def fmt(x):
    if x == 0: return "0"
    neg = x < 0; x = abs(x)
    e = x.adjusted()
    q = x.quantize(D(1).scaleb(e - 11), rounding=ROUND_HALF_EVEN)
    if q.adjusted() > e: e = q.adjusted(); q = x.quantize(D(1).scaleb(e - 11), rounding=ROUND_HALF_EVEN)
    digits = str(q.scaleb(-(e - 11)).to_integral_value()).rstrip('0') or '0'
    if e < -4 or e >= 12:
        s = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '') + ('e-' if e < 0 else 'e+') + f"{abs(e):02d}"
    elif e < 0:
        s = '0.' + '0' * (-e - 1) + digits
    else:
        s = digits[:e + 1] + '0' * max(0, e + 1 - len(digits)) + ('.' + digits[e + 1:] if len(digits) > e + 1 else '')
    return ('-' if neg else '') + s
lines, exp = [], []
for i in range(int(sys.argv[3])):
    sig = rng.randint(1, 15)
    mant = rng.randint(10 ** (sig - 1), 10 ** sig - 1)
    x = D(mant).scaleb(rng.randint(-30, 25)) * (1 if rng.random() < 0.5 else -1)
    if x >= 60: x = -x
    t = f"{x:e}"
    name = f"S{i:06d}"
    lines.append(f"{name} {t} {t} {t}")
    exp.append(f"{name} {fmt(x)}")
out = subprocess.run([sys.argv[1]], input=("\n".join(lines) + "\n").encode(), capture_output=True).stdout.decode().splitlines()
bad = [(a, b) for a, b in zip(out, sorted(exp)) if a != b]
print(len(out), len(exp), len(bad)); [print(b) for b in bad[:8]]
