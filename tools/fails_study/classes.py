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


# The namespaces LibreOffice Calc declares on content.xml's root, in its order.
ODS_NAMESPACES = (
    ("presentation", "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"),
    ("css3t", "http://www.w3.org/TR/css3-text/"),
    ("grddl", "http://www.w3.org/2003/g/data-view#"),
    ("xhtml", "http://www.w3.org/1999/xhtml"),
    ("xsi", "http://www.w3.org/2001/XMLSchema-instance"),
    ("xsd", "http://www.w3.org/2001/XMLSchema"),
    ("xforms", "http://www.w3.org/2002/xforms"),
    ("dom", "http://www.w3.org/2001/xml-events"),
    ("script", "urn:oasis:names:tc:opendocument:xmlns:script:1.0"),
    ("form", "urn:oasis:names:tc:opendocument:xmlns:form:1.0"),
    ("math", "http://www.w3.org/1998/Math/MathML"),
    ("office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"),
    ("ooo", "http://openoffice.org/2004/office"),
    ("fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"),
    ("ooow", "http://openoffice.org/2004/writer"),
    ("xlink", "http://www.w3.org/1999/xlink"),
    ("drawooo", "http://openoffice.org/2010/draw"),
    ("oooc", "http://openoffice.org/2004/calc"),
    ("dc", "http://purl.org/dc/elements/1.1/"),
    ("calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"),
    ("style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"),
    ("text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"),
    ("of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"),
    ("tableooo", "http://openoffice.org/2009/table"),
    ("draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"),
    ("dr3d", "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"),
    ("rpt", "http://openoffice.org/2005/report"),
    ("formx", "urn:openoffice:names:experimental:ooxml-odf-interop:xmlns:form:1.0"),
    ("svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"),
    ("chart", "urn:oasis:names:tc:opendocument:xmlns:chart:1.0"),
    ("table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"),
    ("meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"),
    ("loext", "urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"),
    ("number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"),
    ("field", "urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0"),
)


def ods_cell(cell):
    """A cell as LibreOffice Calc writes it: a number's value in office:value and as shown."""
    try:
        value = repr(float(cell))
        value = value[:-2] if value.endswith(".0") else value
        return (f'<table:table-cell office:value-type="float" office:value="{value}" '
                f'calcext:value-type="float"><text:p>{value}</text:p></table:table-cell>')
    except ValueError:
        return ('<table:table-cell office:value-type="string" calcext:value-type="string">'
                f"<text:p>{escape(cell)}</text:p></table:table-cell>")


def write_ods(path, students, share, seed=DEFAULT_SEED):
    """The class of write_class(csv=True) as LibreOffice Calc saves it in .ods: content.xml
    with its namespaces and styles, each number in office:value and as its paragraph, runs of
    empty cells repeated, streamed into the part's deflated entry."""
    text = io.StringIO()
    write_class(text, students, share, seed, csv=True)
    namespaces = " ".join(f'xmlns:{prefix}="{uri}"' for prefix, uri in ODS_NAMESPACES)
    office = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                      compress_type=zipfile.ZIP_STORED)
        book.writestr("META-INF/manifest.xml",
                      '<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                      'manifest:version="1.3">'
                      '<manifest:file-entry manifest:full-path="/" manifest:version="1.3" '
                      'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                      '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                      '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>'
                      '<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>'
                      '</manifest:manifest>')
        book.writestr("meta.xml", f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-meta {office} '
                      'office:version="1.3"><office:meta/></office:document-meta>')
        book.writestr("styles.xml", f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-styles {office} '
                      'office:version="1.3"><office:styles/></office:document-styles>')
        with book.open("content.xml", "w", force_zip64=True) as raw:
            content = io.TextIOWrapper(raw, encoding="utf-8")
            content.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                          f'<office:document-content {namespaces} office:version="1.3">'
                          '<office:scripts/><office:font-face-decls><style:font-face '
                          'style:name="Liberation Sans" svg:font-family="&apos;Liberation Sans&apos;" '
                          'style:font-family-generic="swiss" style:font-pitch="variable"/>'
                          '</office:font-face-decls><office:automatic-styles>'
                          '<style:style style:name="co1" style:family="table-column">'
                          '<style:table-column-properties fo:break-before="auto" '
                          'style:column-width="0.889in"/></style:style>'
                          '<style:style style:name="ro1" style:family="table-row">'
                          '<style:table-row-properties style:row-height="0.178in" '
                          'fo:break-before="auto" style:use-optimal-row-height="true"/></style:style>'
                          '<style:style style:name="ta1" style:family="table" '
                          'style:master-page-name="Default"><style:table-properties '
                          'table:display="true" style:writing-mode="lr-tb"/></style:style>'
                          '</office:automatic-styles><office:body><office:spreadsheet>'
                          '<table:calculation-settings table:automatic-find-labels="false"/>'
                          '<table:table table:name="Class" table:style-name="ta1">'
                          '<table:table-column table:style-name="co1" '
                          f'table:number-columns-repeated="{3 + MAX_HOMEWORK}" '
                          'table:default-cell-style-name="Default"/>')
            for line in text.getvalue().splitlines():
                content.write('<table:table-row table:style-name="ro1">')
                cells = line.split(",")
                while cells and not cells[-1]:
                    cells.pop()
                empty = 0
                for cell in cells:
                    if not cell:
                        empty += 1
                        continue
                    if empty:
                        repeated = f' table:number-columns-repeated="{empty}"' if empty > 1 else ""
                        content.write(f"<table:table-cell{repeated}/>")
                        empty = 0
                    content.write(ods_cell(cell))
                content.write("</table:table-row>")
            content.write("</table:table><table:named-expressions/></office:spreadsheet>"
                          "</office:body></office:document-content>")
            content.flush()
            content.detach()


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
