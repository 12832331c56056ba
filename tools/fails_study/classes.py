"""Generated class files, the same for the same arguments: each student has a name of 3 to
12 letters, a midterm, a final and 1 to 10 homework scores, with up to two decimals. A share
of them pass, with every score 60 or more; the others' are all below 59. With --csv, the same
students as a spreadsheet exports them: a header, then one row a student with ten homework
columns, those a student has not done left empty (grade it with --missing skip)."""
import argparse
import io
import random
import string
import sys
import zipfile
from xml.sax.saxutils import escape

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


def column_name(index):
    """A spreadsheet's name of the 0-based column index: A, B, ..., Z, AA."""
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def write_xlsx(path, students, share, seed=DEFAULT_SEED):
    """The class of write_class(csv=True) as a spreadsheet program saves it in .xlsx: the
    text cells as shared strings, each number as the shortest decimal that reads back as
    it (as Excel stores 65.5 typed as 65.50), streamed into the sheet's deflated entry."""
    text = io.StringIO()
    write_class(text, students, share, seed, csv=True)
    strings = {}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr("[Content_Types].xml",
                      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                      '<Default Extension="xml" ContentType="application/xml"/>'
                      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                      '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                      '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                      '</Types>')
        book.writestr("_rels/.rels",
                      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                      '</Relationships>')
        book.writestr("xl/workbook.xml",
                      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                      '<sheets><sheet name="Class" sheetId="1" r:id="rId1"/></sheets></workbook>')
        book.writestr("xl/_rels/workbook.xml.rels",
                      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                      '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
                      '</Relationships>')
        with book.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as raw:
            sheet = io.TextIOWrapper(raw, encoding="utf-8")
            sheet.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                        '<sheetData>')
            for row, line in enumerate(text.getvalue().splitlines(), 1):
                sheet.write(f'<row r="{row}">')
                for col, cell in enumerate(line.split(",")):
                    if not cell:
                        continue
                    ref = f"{column_name(col)}{row}"
                    try:
                        value = repr(float(cell))
                        value = value[:-2] if value.endswith(".0") else value
                        sheet.write(f'<c r="{ref}"><v>{value}</v></c>')
                    except ValueError:
                        index = strings.setdefault(cell, len(strings))
                        sheet.write(f'<c r="{ref}" t="s"><v>{index}</v></c>')
                sheet.write("</row>")
            sheet.write("</sheetData></worksheet>")
            sheet.flush()
            sheet.detach()
        shared = io.StringIO()
        shared.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                     f'count="{len(strings)}" uniqueCount="{len(strings)}">')
        for cell in strings:
            shared.write(f"<si><t>{escape(cell)}</t></si>")
        shared.write("</sst>")
        book.writestr("xl/sharedStrings.xml", shared.getvalue())


_ODS_MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet"
_ODS_NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')


def write_ods(path, students, share, seed=DEFAULT_SEED):
    """The class of write_class(csv=True) as LibreOffice saves it in .ods: the mimetype entry
    first and stored, then content.xml with each number as office:value, the shortest decimal
    that reads back as it, beside the same text in text:p, each name a string cell, and the
    empty cells of a row as one cell repeated, as LibreOffice writes a row out to the width
    of the sheet's used area."""
    text = io.StringIO()
    write_class(text, students, share, seed, csv=True)
    lines = text.getvalue().splitlines()
    width = max(len(line.split(",")) for line in lines)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr(zipfile.ZipInfo("mimetype"), _ODS_MIMETYPE, zipfile.ZIP_STORED)
        book.writestr("META-INF/manifest.xml",
                      '<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                      f'<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="{_ODS_MIMETYPE}"/>'
                      '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                      '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>'
                      '</manifest:manifest>')
        book.writestr("styles.xml",
                      '<?xml version="1.0" encoding="UTF-8"?>\n'
                      f'<office:document-styles {_ODS_NAMESPACES} office:version="1.3">'
                      '<office:styles><style:default-style style:family="table-cell"/></office:styles>'
                      '</office:document-styles>')
        with book.open("content.xml", "w", force_zip64=True) as raw:
            sheet = io.TextIOWrapper(raw, encoding="utf-8")
            sheet.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                        f'<office:document-content {_ODS_NAMESPACES} office:version="1.3">'
                        '<office:body><office:spreadsheet><table:table table:name="Class">'
                        f'<table:table-column table:number-columns-repeated="{width}"/>')
            for line in lines:
                sheet.write("<table:table-row>")
                empty = 0
                for cell in line.split(",") + [""] * (width - len(line.split(","))):
                    if not cell:
                        empty += 1
                        continue
                    if empty:
                        sheet.write(_ods_empty(empty))
                        empty = 0
                    try:
                        value = repr(float(cell))
                        value = value[:-2] if value.endswith(".0") else value
                        sheet.write('<table:table-cell office:value-type="float" '
                                    f'office:value="{value}" calcext:value-type="float">'
                                    f"<text:p>{value}</text:p></table:table-cell>")
                    except ValueError:
                        sheet.write('<table:table-cell office:value-type="string" '
                                    'calcext:value-type="string">'
                                    f"<text:p>{escape(cell)}</text:p></table:table-cell>")
                if empty:
                    sheet.write(_ods_empty(empty))
                sheet.write("</table:table-row>")
            sheet.write("</table:table></office:spreadsheet></office:body>"
                        "</office:document-content>")
            sheet.flush()
            sheet.detach()


def _ods_empty(count):
    if count == 1:
        return "<table:table-cell/>"
    return f'<table:table-cell table:number-columns-repeated="{count}"/>'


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
