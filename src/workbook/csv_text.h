// csv_text: a sheet's rows written one at a time, and handed out as cells, or as CSV text as
// the reader asks for bytes; the text of the cells that hold no score, and the bound on what
// the cells expand to, counted as CSV text.
#ifndef FAILS_BENCH_SRC_WORKBOOK_CSV_TEXT_H
#define FAILS_BENCH_SRC_WORKBOOK_CSV_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fails_bench {

// The row being written, then handed out as cells or as CSV text, and the empty lines and
// copies that go with it.
struct Csv_rows {
    std::vector<char> cells;     // the row's cells, packed (csv/cell_row.h)
    std::size_t cells_used = 0;  // bytes of cells that hold them
    std::uint32_t cell_count = 0;
    std::uint32_t cell_text = 0;       // the bytes of their text
    std::uint64_t row_bytes = 0;       // its CSV text's size; with its padding and LF once ready
    bool ready = false;                // written whole, being handed out
    std::uint64_t line = 0;            // the ready row's line
    std::uint64_t row_copies = 1;      // the lines it stands on
    std::string text;                  // its CSV text, once it is handed out as text
    std::size_t at = 0;                // bytes of that text handed out
    std::uint64_t copies = 0;          // more times the text is to be handed out
    std::uint64_t blank_lines = 0;     // empty lines to hand out before it
    std::uint64_t lines = 0;           // the sheet's rows the rows handed out cover
    std::uint64_t fields = 0;          // fields in the row being written
    std::uint64_t width = 0;           // fields of the widest row so far, to which rows are padded
    std::uint64_t repeated_bytes = 0;  // of rows handed out again as copies
    std::uint64_t text_limit = 0;      // what the cells may expand to (workbook/limits.h)
    std::uint64_t text_bytes = 0;      // what they have expanded to so far
};

// Sets what the cells of a workbook of file_bytes may expand to.
void limit_csv_text(Csv_rows& rows, std::uint64_t file_bytes);

// Refuses the text the cells of row expand to, past the limit.
[[noreturn]] void refuse_text(const Csv_rows& rows, std::uint64_t row);

// Counts bytes more of text that the cells of row expand to. Throws Class_file_error at row
// past the limit.
inline void spend_text(Csv_rows& rows, std::uint64_t bytes, std::uint64_t row)
{
    if (bytes >
        rows.text_limit - (rows.text_bytes < rows.text_limit ? rows.text_bytes : rows.text_limit)) {
        refuse_text(rows, row);
    }
    rows.text_bytes += bytes;
}

// A cell's reference as a spreadsheet names it ("B7"): column from 0, row from 1.
std::string cell_reference(std::uint64_t column, std::uint64_t row);

// The text written for a cell that shows something no score is (a date, a time, a boolean, a
// formula with no value): where it is, as a range where it repeats (columns and rows
// counting the copies), and what, which the CSV reader refuses as a score and quotes whole.
// what holds neither ',' nor '.', which the reader would take for a decimal mark.
std::string no_score_text(std::uint64_t column, std::uint64_t row, std::uint64_t columns,
                          std::uint64_t rows, std::string_view what);

// Writes each CR and LF in text as the escapes \x0d and \x0a, which messages show for them:
// a line break in a cell (Alt+Enter) never breaks its row's line.
void escape_line_breaks(std::string& text);

// True when text is a number only with ',' as its decimal mark or between thousands (0,5;
// 1,000): what a percent cell holding it shows is no percentage.
bool is_comma_number(std::string_view text);

// Writes text, which is not empty, as the field of the row being written at column
// (from 0), after those written, its line breaks escaped as escape_line_breaks does. Throws
// Class_file_error at row for a column past kMaxSheetColumns, or out of order, or a row longer than
// kMaxLineBytes, or text past the limit.
void add_field(Csv_rows& rows, std::uint64_t column, std::string_view text, std::uint64_t row);

// Ends the row being written, the sheet's row number row (from 1), repeated copies times,
// padded to the widest row so far: a title above the header is narrower, and never sets
// the width of the rows below. Returns true when it holds a field, and is ready to be
// handed out after the empty lines that lead to it; a row without one is left to be
// counted by the next that has one. Throws Class_file_error at row for a row out of order,
// or past kMaxSheetRows, or repeated past kMaxRepeatedRowBytes, or text past the limit.
bool end_row(Csv_rows& rows, std::uint64_t row, std::uint64_t copies);

// Hands out up to room bytes of what is ready into buf as CSV text; 0 when nothing is.
std::size_t take_csv(Csv_rows& rows, char* buf, std::size_t room);

// Hands out the row that is ready, appending it to out as cell_row.h packs it; false when
// none is. The empty lines before it are told by its line.
bool take_cells(Csv_rows& rows, std::vector<char>& out);

}  // namespace fails_bench

#endif
