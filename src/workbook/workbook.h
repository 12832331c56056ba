// workbook: a sheet of an .xlsx or .ods workbook handed out a row of cells at a time, for the
// grading to read as the fields of a CSV class with all its rules; or as CSV text, a block at a
// time.
//
//   if (sniff(head) != Input_bytes::text) {    // encoding/sniff.h
//       Workbook_ptr book = open_workbook_file(fd, options.sheet);
//       Read_some csv = [&book](char* buf, std::size_t room) {
//           return read_workbook_csv(*book, buf, room);
//       };
//   }
//
// The CSV text: ',' between fields; a field quoted when it holds ',', '"', CR or LF, or
// begins or ends with a space or a tab, its quotes doubled; every row ends in LF. Line n is
// the sheet's row n: the empty rows before a row with content are empty lines, and empty
// rows after the last are never written. Every row is as wide as the widest row above it
// (the header, under a title of one cell), with its empty cells as empty fields; cells past
// that width are written only up to the last one that holds something.
//
// A cell is the text the workbook stores, never a number reformatted: a number as written
// (65.5, 59.999999999999993, 1E-3), a string as its text, a formula as its cached result,
// an error as its text (#DIV/0!). A number is written as its format's section for it shows
// it: as a percentage, its value times 100, worked on its decimal text, followed by '%' (a
// stored 0.746 is 74.6%). What no score is, whatever its column, is written as where it is
// and what it holds, which the CSV reader refuses as a score and quotes: a date or a time
// ("B7: the date 2024-05-07"), a boolean ("B7: the boolean TRUE"), a formula with no saved
// value, and text that is a number only with a decimal comma in a percent cell. A line
// break in a cell is written as \x0a (and a CR as \x0d), so that it never breaks the line.
// The text all the cells expand to is bounded by a multiple of the workbook's size.
#ifndef FAILS_BENCH_SRC_WORKBOOK_WORKBOOK_H
#define FAILS_BENCH_SRC_WORKBOOK_WORKBOOK_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csv/dialect.h"
#include "workbook/sheets.h"

namespace fails_bench {

// A workbook open on one of its sheets, being read as CSV text.
struct Workbook;
struct Workbook_deleter {
    void operator()(Workbook* book) const noexcept;
};
using Workbook_ptr = std::unique_ptr<Workbook, Workbook_deleter>;

// Refuses, from its first bytes, an input that is no workbook that can be read: an OLE2
// file (save it as .xlsx or CSV), or anything but a ZIP. Throws Class_file_error (line 0).
void check_workbook_head(std::string_view head);

// Opens the workbook in the regular file open on fd, without reading it into memory, and
// its sheet named sheet, or, when sheet is empty, the sheet it opens on if that is not
// hidden, else its first that is not. fd stays the caller's:
// the workbook reads a duplicate of it, seeking, and leaves its offset anywhere.
// Throws Class_file_error (line 0) when the file is no workbook that can be read (an
// OLE2 file: save it as .xlsx or CSV), when the sheet is not there (naming those that
// are), or when a limit of workbook/limits.h is passed; std::system_error when fd cannot
// be read.
// The sheet (.xlsx) or content.xml (.ods) is read by reader, and inflated as inflating says.
Workbook_ptr open_workbook_file(int fd, const std::string& sheet,
                                Sheet_reader reader = Sheet_reader::scanner,
                                Sheet_inflating inflating = Sheet_inflating::ahead);

// As open_workbook_file, of a workbook held in memory (a pipe's bytes, read whole).
Workbook_ptr open_workbook_bytes(std::string bytes, const std::string& sheet,
                                 Sheet_reader reader = Sheet_reader::scanner,
                                 Sheet_inflating inflating = Sheet_inflating::ahead);

// The name of the sheet being read, and why it is the one.
const std::string& workbook_sheet(const Workbook& book);
const Sheet_pick& workbook_sheet_pick(const Workbook& book);

// As Read_some: puts up to room bytes of the sheet's CSV text in buf and returns how
// many, 0 only at its end. Throws Class_file_error at the sheet's row where a cell or the
// XML is at fault (line 0 for the package, or a sheet with no cell of content), and
// std::bad_alloc.
std::size_t read_workbook_csv(Workbook& book, char* buf, std::size_t room);

// Appends the sheet's next row with content to out, packed as csv/cell_row.h says: its
// cells as the CSV text above writes them as fields, its line and its copies. Returns false at
// the sheet's end. Throws as read_workbook_csv, at the first row not handed out.
bool read_workbook_row(Workbook& book, std::vector<char>& out);

// The dialect of that CSV text, told by the workbook whatever the caller says: CSV under
// a header, ',' between fields, UTF-8; the decimal mark is left to the score cells, which
// hold numbers with a point and may hold text typed with a comma.
Csv_dialect workbook_dialect();

}  // namespace fails_bench

#endif
