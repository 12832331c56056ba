#!/usr/bin/env python3
"""Writes the hostile workbooks the workbook tests refuse, into DIR:

  bomb.xlsx        a sheet of blanks that inflates to 3 GiB from 3 MiB, and says so
  lying_bomb.xlsx  the same, its headers saying it inflates to 1 KiB
  entities.xlsx    a sheet whose DTD expands an entity a billion times
  not_workbook.zip a ZIP archive of a text file
  legacy.xls       the header of an OLE2 compound file, as an Excel 97-2003 workbook begins

Usage: make_hostile.py --out DIR
"""
import argparse
import os
import struct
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


if __name__ == "__main__":
    main()
