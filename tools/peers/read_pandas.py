"""pandas reading a workbook's first sheet into a data frame: .xlsx through openpyxl, .ods
through odfpy (odf), pandas' engines for each; prints the frame's rows and columns, the
header row not among the rows."""
import sys

import pandas

path = sys.argv[1]
frame = pandas.read_excel(path, sheet_name=0, engine="odf" if path.endswith(".ods") else "openpyxl")
print(*frame.shape)
