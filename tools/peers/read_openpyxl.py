"""openpyxl reading an .xlsx's first sheet into memory, as fast as it allows: read-only
(streamed), values only; prints the rows and the widest row's cells read."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
rows = list(book.worksheets[0].iter_rows(values_only=True))
print(len(rows), max(len(r) for r in rows))
