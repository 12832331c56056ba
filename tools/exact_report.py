#!/usr/bin/python3
"""Writes the report grade_class should print for a spreadsheet export, from exact fractions, so
the expected files do not share the program's arithmetic or its reader.

Reads a comma- or semicolon-separated UTF-8 file (decimal commas when semicolon-separated) or a
tab-separated UTF-16 file with a byte-order mark, with a header naming 'Last Name', 'First Name',
'Midterm', 'Final' and homework columns 'HW ...'. A student's name is "Last, First".
"""
import argparse
import csv
import io
import sys
from decimal import Decimal, ROUND_HALF_EVEN, localcontext
from fractions import Fraction

PASS_MARK = 60


def read_table(path):
    raw = open(path, 'rb').read()
    if raw.startswith(b'\xff\xfe') or raw.startswith(b'\xfe\xff'):
        text, sep = raw.decode('utf-16'), '\t'
    else:
        text = raw.decode('utf-8')
        first = text.split('\n', 1)[0]
        sep = ';' if first.count(';') > first.count(',') else ','
    reader = csv.reader(io.StringIO(text, newline=''), delimiter=sep, quotechar='"')
    header = next(reader)
    rows = [(reader.line_num, row) for row in reader if row]
    return header, rows, sep == ';'


def number(text, decimal_comma):
    return Fraction(text.replace(',', '.') if decimal_comma else text)


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def to_decimal(x):
    """The fraction as an exact Decimal; scores typed in decimal always give one."""
    den, twos, fives = x.denominator, 0, 0
    while den % 2 == 0: den //= 2; twos += 1
    while den % 5 == 0: den //= 5; fives += 1
    if den != 1:
        raise ValueError(f"{x} has no finite decimal form")
    k = max(twos, fives)
    return Decimal(x.numerator * 10 ** k // x.denominator).scaleb(-k)


def fmt(x, digits=12):
    """Like printf's %.{digits}g of the exact value, rounded half-even."""
    if x == 0:
        return "0"
    with localcontext() as ctx:
        ctx.prec = 200
        neg = x < 0
        x = abs(x)
        e = x.adjusted()
        q = x.quantize(Decimal(1).scaleb(e - digits + 1), rounding=ROUND_HALF_EVEN)
        if q.adjusted() > e:
            e = q.adjusted()
            q = x.quantize(Decimal(1).scaleb(e - digits + 1), rounding=ROUND_HALF_EVEN)
        ds = str(int(q.scaleb(-(e - digits + 1)))).rstrip('0') or '0'
    if e < -4 or e >= digits:
        s = ds[0] + ('.' + ds[1:] if len(ds) > 1 else '') + ('e-' if e < 0 else 'e+') + f"{abs(e):02d}"
    elif e < 0:
        s = '0.' + '0' * (-e - 1) + ds
    else:
        s = ds[:e + 1] + '0' * max(0, e + 1 - len(ds)) + ('.' + ds[e + 1:] if len(ds) > e + 1 else '')
    return ('-' if neg else '') + s


def shown(grade):
    """A failing grade must not read as a pass: add digits until it reads below the mark."""
    d = to_decimal(grade)
    digits = 12
    while grade < PASS_MARK and Decimal(fmt(d, digits)) >= PASS_MARK:
        digits += 1
    return fmt(d, digits)


def csv_field(s):
    if any(c in s for c in ',"\r\n') or s != s.strip(' '):
        return '"' + s.replace('"', '""') + '"'
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('export', help='the exported gradebook file')
    ap.add_argument('--missing', choices=['skip', 'zero'],
                    help='an empty homework cell is left out of the median (skip) or counts as 0 '
                         '(zero); without it an empty cell is an error')
    ap.add_argument('--output', choices=['text', 'csv'], default='text')
    ap.add_argument('--all', action='store_true', help='list every student with pass or fail')
    ap.add_argument('-o', metavar='FILE', help='write here instead of standard output')
    a = ap.parse_args()

    header, rows, decimal_comma = read_table(a.export)
    col = {name: i for i, name in enumerate(header)}
    hw = [i for i, name in enumerate(header) if name.startswith('HW')]
    students = []
    for line, row in rows:
        def cell(i):
            return row[i] if i < len(row) else ''
        scores = {}
        for name in ('Midterm', 'Final'):
            if cell(col[name]) == '':
                sys.exit(f"{a.export}: line {line}, column '{name}': empty")
            scores[name] = number(cell(col[name]), decimal_comma)
        homework = []
        for i in hw:
            if cell(i) != '':
                homework.append(number(cell(i), decimal_comma))
            elif a.missing == 'zero':
                homework.append(Fraction(0))
            elif a.missing is None:
                sys.exit(f"{a.export}: line {line}, column '{header[i]}': empty")
        if not homework:
            sys.exit(f"{a.export}: line {line}: no homework")
        grade = Fraction(1, 5) * scores['Midterm'] + Fraction(2, 5) * scores['Final'] \
            + Fraction(2, 5) * median(homework)
        name = cell(col['Last Name']) + ', ' + cell(col['First Name'])
        students.append((name, grade))

    students.sort(key=lambda s: s[0].encode('utf-8'))
    out = []
    if a.output == 'csv':
        out.append('name,grade,result' if a.all else 'name,grade')
    for name, grade in students:
        fails = grade < PASS_MARK
        if not (fails or a.all):
            continue
        fields = [name, shown(grade)] + (['fail' if fails else 'pass'] if a.all else [])
        out.append(','.join(map(csv_field, fields)) if a.output == 'csv' else ' '.join(fields))
    text = ''.join(line + '\n' for line in out)
    if a.o:
        with open(a.o, 'w', encoding='utf-8', newline='') as f:
            f.write(text)
    else:
        sys.stdout.buffer.write(text.encode('utf-8'))


if __name__ == '__main__':
    main()
