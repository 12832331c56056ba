// csv_text: a sheet's rows written as CSV text one at a time, and handed out as the
// reader asks for bytes.
#ifndef FAILS_BENCH_SRC_WORKBOOK_CSV_TEXT_H
#define FAILS_BENCH_SRC_WORKBOOK_CSV_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fails_bench {

// The row being written, then handed out, and the empty lines and copies that go with it.
struct Csv_rows {
    std::string row;                   // its CSV text; with its LF once it is ready
    bool ready = false;                // written whole, being handed out
    std::size_t at = 0;                // bytes of the ready row handed out
    std::uint64_t copies = 0;          // more times the ready row is to be handed out
    std::uint64_t blank_lines = 0;     // empty lines to hand out before it
    std::uint64_t lines = 0;           // the sheet's rows the text handed out covers
    std::uint64_t fields = 0;          // fields in the row being written
    std::uint64_t width = 0;           // fields of the first row, to which later rows are padded
    std::uint64_t repeated_bytes = 0;  // of rows handed out again as copies
};

// Writes text, which is not empty, as the field of the row being written at column
// (from 0), after those written. Throws Class_file_error at row for a column past
// kMaxSheetColumns, or out of order, or a row longer than kMaxLineBytes.
void add_field(Csv_rows& rows, std::uint64_t column, std::string_view text, std::uint64_t row);

// Ends the row being written, the sheet's row number row (from 1), repeated copies times.
// Returns true when it holds a field, and is ready to be handed out after the empty lines
// that lead to it; a row without one is left to be counted by the next that has one.
// Throws Class_file_error at row for a row out of order, or past kMaxSheetRows, or
// repeated past kMaxRepeatedRowBytes.
bool end_row(Csv_rows& rows, std::uint64_t row, std::uint64_t copies);

// Hands out up to room bytes of what is ready into buf; 0 when nothing is.
std::size_t take_csv(Csv_rows& rows, char* buf, std::size_t room);

}  // namespace fails_bench

#endif
