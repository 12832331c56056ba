// strings: the shared strings of an .xlsx workbook, which its cells refer to by
// number, and the _xHHHH_ escapes by which Office Open XML writes characters in text.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_STRINGS_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_STRINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/sheets.h"
#include "workbook/zip.h"

namespace fails_bench {

// Reads the shared strings part of archive, their escapes decoded, into strings end to
// end: string i ends at string_ends[i]. Throws Class_file_error when there are more of
// them, or of their text, than the limits of workbook/limits.h, when one is longer than any
// cell, or when the part cannot be read. The scanner reads the shapes spreadsheets write and
// leaves the rest to expat, which reads the part from its start; Sheet_reader::expat reads
// it with expat alone. Returns true when the scanner read the part to its end.
bool read_xlsx_strings(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                       std::string& strings, std::vector<std::uint32_t>& string_ends,
                       Sheet_reader reader);

// Replaces the escapes _xHHHH_ by which Office Open XML writes a character that XML
// cannot hold (a CR is _x000D_) with the characters.
void decode_xlsx_escapes(std::string& text);

}  // namespace fails_bench

#endif
