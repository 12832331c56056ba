#!/usr/bin/env python3
"""Writes the hostile workbooks the workbook tests refuse, into DIR:

  bomb.xlsx        a sheet of blanks that inflates to 3 GiB from 3 MiB, and says so
  lying_bomb.xlsx  the same, its headers saying it inflates to 1 KiB
  entities.xlsx    a sheet whose DTD expands an entity a billion times
  not_workbook.zip a ZIP archive of a text file
  legacy.xls       the header of an OLE2 compound file, as an Excel 97-2003 workbook begins
  long_repeats.ods 4 KiB whose rows each repeat a long text across the sheet: 2 GiB of
                   CSV text if nothing bounds what cells expand to
  two_names.xlsx   a workbook with two parts named xl/worksheets/sheet1.xml, one a class
  damaged_end.ods  a class (Ann fails with 40) stored as it is, one of its bytes changed
                   past the table after its CRC-32 was taken
  hidden_only.xlsx a workbook whose one sheet of cells is hidden

Usage: make_hostile.py --out DIR
"""
import argparse
import os
import struct
import warnings
import zipfile
import zlib

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

WORKBOOK = (f'<workbook xmlns="{MAIN}" xmlns:r="{DOC_RELS}"><sheets>'
            '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = (f'<Relationships xmlns="{RELS}"><Relationship Id="rId1" '
                 f'Type="{DOC_RELS}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
# The blanks lie between the sheet's tags, where no cell takes them: nothing but the limits on
# inflating refuses them.
SHEET_HEAD = f'<worksheet xmlns="{MAIN}"><sheetData>'.encode()
SHEET_TAIL = b"</sheetData></worksheet>"

BLOCK = b" " * (1 << 20)


def deflated_blanks(blocks):
    """The raw deflate stream of SHEET_HEAD, blocks MiB of blanks and SHEET_TAIL, its CRC-32
    and its size. Each block is deflated after a full flush, which starts the compressor
    afresh, so one block's deflated bytes serve for all: zlib would take a minute for 3 GiB."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = compressor.compress(SHEET_HEAD) + compressor.flush(zlib.Z_FULL_FLUSH)
    block = compressor.compress(BLOCK) + compressor.flush(zlib.Z_FULL_FLUSH)
    assert compressor.compress(BLOCK) + compressor.flush(zlib.Z_FULL_FLUSH) == block
    tail = compressor.compress(SHEET_TAIL) + compressor.flush()
    crc = zlib.crc32(SHEET_HEAD)
    for _ in range(blocks):
        crc = zlib.crc32(BLOCK, crc)
    crc = zlib.crc32(SHEET_TAIL, crc)
    size = len(SHEET_HEAD) + blocks * len(BLOCK) + len(SHEET_TAIL)
    return [head] + [block] * blocks + [tail], crc, size


def write_zip(path, parts):
    """A ZIP archive of parts (name, deflated pieces, CRC-32, size it says it inflates to),
    each size below 4 GiB, written by hand: zipfile cannot take deflated bytes as they are."""
    central = b""
    with open(path, "wb") as f:
        for name, pieces, crc, size in parts:
            compressed = sum(len(p) for p in pieces)
            fields = struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, compressed, size,
                                 len(name), 0)
            offset = f.tell()
            f.write(b"PK\x03\x04" + fields + name.encode())
            for piece in pieces:
                f.write(piece)
            central += (b"PK\x01\x02" + struct.pack("<H", 20) + fields +
                        struct.pack("<HHHII", 0, 0, 0, 0, offset) + name.encode())
        start = f.tell()
        f.write(central)
        f.write(b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(parts), len(parts),
                                               len(central), start, 0))


def small_part(name, text):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = text.encode()
    return name, [compressor.compress(data) + compressor.flush()], zlib.crc32(data), len(data)


def bomb(path, blocks, says=None):
    """A workbook whose sheet inflates to blocks MiB of blanks, and says it inflates to
    says bytes (the truth when None)."""
    pieces, crc, size = deflated_blanks(blocks)
    write_zip(path, [small_part("xl/workbook.xml", WORKBOOK),
                     small_part("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
                     ("xl/worksheets/sheet1.xml", pieces, crc, size if says is None else says)])


def entities(path):
    lol = ['<!ENTITY lol0 "lol">']
    for i in range(1, 10):
        lol.append(f'<!ENTITY lol{i} "' + f"&lol{i - 1};" * 10 + '">')
    sheet = ('<?xml version="1.0"?><!DOCTYPE worksheet [' + "".join(lol) + "]>"
             f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="inlineStr">'
             "<is><t>&lol9;</t></is></c></row></sheetData></worksheet>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("xl/workbook.xml", WORKBOOK)
        archive.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        archive.writestr("xl/worksheets/sheet1.xml", sheet)


def not_workbook(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("notes.txt", "Name,Midterm,Final,HW 1\nAnn,90,80,70\n")


def legacy(path):
    header = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
    with open(path, "wb") as f:
        f.write(header + bytes(512 - len(header)))


ODS_NAMESPACES = (' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
                  ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
                  ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def ods(path, rows, method=zipfile.ZIP_DEFLATED, after=""):
    content = (f"<office:document-content{ODS_NAMESPACES}><office:body><office:spreadsheet>"
               f'<table:table table:name="Grades">{rows}</table:table>'
               f"</office:spreadsheet></office:body>{after}</office:document-content>")
    with zipfile.ZipFile(path, "w", method) as archive:
        archive.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        archive.writestr("content.xml", content)


def long_repeats(path):
    """A header, then rows each written out, so that no repeat of rows counts it: 2000 rows of
    a MiB each."""
    header = "<table:table-row>" + "".join(
        f'<table:table-cell office:value-type="string"><text:p>{c}</text:p></table:table-cell>'
        for c in ["Name", "Midterm", "Final", "HW 1"]) + "</table:table-row>"
    row = ('<table:table-row><table:table-cell office:value-type="string" '
           'table:number-columns-repeated="1000"><text:p>' + "x" * 1000
           + "</text:p></table:table-cell></table:table-row>")
    ods(path, header + row * 2000)


def damaged_end(path):
    def row(cells):
        return "<table:table-row>" + "".join(
            f'<table:table-cell office:value-type="string"><text:p>{c}</text:p>'
            "</table:table-cell>" for c in cells) + "</table:table-row>"
    ods(path, row(["Name", "Midterm", "Final", "HW 1"]) + row(["Ann", "40", "50", "30"]),
        zipfile.ZIP_STORED, "<!-- the end -->")
    with open(path, "r+b") as f:
        data = f.read()
        f.seek(data.index(b"<!-- the end -->"))
        f.write(b"<!-- the END -->")


def two_names(path):
    class_sheet = (f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="inlineStr">'
                   "<is><t>Name</t></is></c></row></sheetData></worksheet>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("xl/workbook.xml", WORKBOOK)
        archive.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        archive.writestr("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{MAIN}"/>')
        # zipfile warns of the name it writes again, and writes it.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            archive.writestr("xl/worksheets/sheet1.xml", class_sheet)


def hidden_only(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("xl/workbook.xml", WORKBOOK.replace('sheetId="1"',
                                                             'sheetId="1" state="hidden"'))
        archive.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        archive.writestr("xl/worksheets/sheet1.xml",
                         f'<worksheet xmlns="{MAIN}"><sheetData/></worksheet>')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the folder to write them in")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    bomb(os.path.join(args.out, "bomb.xlsx"), 3 << 10)
    bomb(os.path.join(args.out, "lying_bomb.xlsx"), 3 << 10, says=1024)
    entities(os.path.join(args.out, "entities.xlsx"))
    not_workbook(os.path.join(args.out, "not_workbook.zip"))
    legacy(os.path.join(args.out, "legacy.xls"))
    long_repeats(os.path.join(args.out, "long_repeats.ods"))
    two_names(os.path.join(args.out, "two_names.xlsx"))
    damaged_end(os.path.join(args.out, "damaged_end.ods"))
    hidden_only(os.path.join(args.out, "hidden_only.xlsx"))


if __name__ == "__main__":
    main()
