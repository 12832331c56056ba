/*
 * Builds a sheet's rows one at a time, within limits on size, and hands each out as CSV text or as
 * a cell record. Cells go in through add_field in column order, and end_row closes the row and
 * marks it ready. Then take_csv or take_cells empties it, which must happen before the next row's
 * cells are added, since both share the state in Csv_rows. Sizes are counted as cells arrive, so
 * an oversized row is refused before its CSV text is built.
 */
#include "workbook/csv_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "csv/cell_row.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "workbook/limits.h"

namespace fails_bench {

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

[[noreturn]] void refuse_long_row(std::uint64_t row)
{
    throw Class_file_error(
        row, "", "the row is longer than " + std::to_string(kMaxLineBytes) + " bytes as CSV text");
}

}  // namespace

void limit_csv_text(Csv_rows& rows, std::uint64_t file_bytes)
{
    // The largest file size whose product and sum below still fit in 64 bits; a larger one is
    // clamped to it, so the limit cannot wrap round to a small number.
    const std::uint64_t most = (~std::uint64_t{0} - kExpansionAllowance) / kMaxExpansionRatio;
    rows.text_limit = kExpansionAllowance + kMaxExpansionRatio * std::min(file_bytes, most);
}

void refuse_text(const Csv_rows& rows, std::uint64_t row)
{
    throw Class_file_error(
        row, "",
        "the sheet's cells expand to more than " + std::to_string(rows.text_limit >> 20) +
            " MiB of text (" + std::to_string(kExpansionAllowance >> 20) + " MiB and " +
            std::to_string(kMaxExpansionRatio) +
            " times the workbook's size), which no spreadsheet's cells do: refused");
}

std::string cell_reference(std::uint64_t column, std::uint64_t row)
{
    std::string letters;
    // Letters count from 1 with no zero digit, hence the n - 1. Column 27 gives n = 28: 27 % 26 is
    // B, then n = 1 gives A, so AB.
    for (std::uint64_t n = column + 1; n != 0; n = (n - 1) / 26) {
        letters.insert(letters.begin(), kLetters[(n - 1) % 26]);
    }
    return letters + std::to_string(row);
}

// Columns count from 0 and rows from 1: column 1, row 3, two columns and two rows give "B3:C4: "
// and then what.
std::string no_score_text(std::uint64_t column, std::uint64_t row, std::uint64_t columns,
                          std::uint64_t rows, std::string_view what)
{
    std::string text = cell_reference(column, row);
    if (columns > 1 || rows > 1) {
        text += ":" + cell_reference(column + columns - 1, row + rows - 1);
    }
    text += ": ";
    text += what;
    return text;
}

void escape_line_breaks(std::string& text)
{
    // Most cells are a few bytes: a loop costs less than a search for each of two bytes.
    bool breaks = false;
    for (const char c : text) {
        breaks |= c == '\r' || c == '\n';
    }
    if (!breaks) {
        return;
    }
    std::string out;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            out += c == '\r' ? "\\x0d" : "\\x0a";
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

// Tests only which characters occur, not their order: "1,234" and "1,,2%" pass, "1 234" has no
// comma and "-," no digit.
bool is_comma_number(std::string_view text)
{
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view(",.+- %").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit && text.find(',') != std::string_view::npos;
}

void add_field(Csv_rows& rows, std::uint64_t column, std::string_view text, std::uint64_t row)
{
    if (column >= kMaxSheetColumns) {
        throw Class_file_error(row, "",
                               "a cell lies past column " + std::to_string(kMaxSheetColumns) +
                                   " (XFD), the last a sheet may have");
    }
    // rows.fields is one past the last column written, and 0 while the row is empty, so a repeated
    // column is refused too.
    if (rows.fields != 0 && column < rows.fields) {
        throw Class_file_error(row, "",
                               "the cells of the row are out of order: column " +
                                   std::to_string(column + 1) + " comes after column " +
                                   std::to_string(rows.fields));
    }
    const Csv_field field = csv_field(text);
    if (field.line_breaks) {
        // Escaping turns one byte into four, so the escaped copy goes through the whole function
        // again to be measured and stored.
        std::string escaped(text);
        escape_line_breaks(escaped);
        add_field(rows, column, escaped, row);
        return;
    }
    // Commas owed before this cell, skipped columns included: a first cell in column 2 owes 2, and
    // one in column 4 after it owes 4 - 3 + 1 = 2.
    const std::uint64_t separators = column - rows.fields + (rows.fields != 0 ? 1 : 0);
    const std::size_t size = field.size;
    if (rows.row_bytes + separators + size > kMaxLineBytes) {
        refuse_long_row(row);
    }
    spend_text(rows, separators + size, row);
    put_cell(rows.cells, rows.cells_used, static_cast<std::uint32_t>(column), text);
    ++rows.cell_count;
    rows.cell_text += static_cast<std::uint32_t>(text.size());
    rows.row_bytes += separators + size;
    rows.fields = column + 1;
}

bool end_row(Csv_rows& rows, std::uint64_t row, std::uint64_t copies)
{
    // An empty row leaves no trace here; the next row with content makes up for it through
    // blank_lines.
    if (rows.fields == 0) {
        return false;
    }
    if (row <= rows.lines) {
        throw Class_file_error(row, "",
                               "the rows are out of order: row " + std::to_string(row) +
                                   " comes after row " + std::to_string(rows.lines));
    }
    // Row is tested first so that the subtraction cannot wrap, and copies is compared with what is
    // left instead of being added to row, which could overflow.
    if (row > kMaxSheetRows || copies > kMaxSheetRows - row + 1) {
        throw Class_file_error(0, "",
                               "a row with content lies past row " + std::to_string(kMaxSheetRows) +
                                   ", the last a sheet may have");
    }
    // The width only grows, and a row is padded to the widest so far: 3 fields at width 5 cost 2
    // more commas. Rows already handed out keep their shorter form.
    rows.width = std::max(rows.width, rows.fields);
    if (rows.fields < rows.width) {
        if (rows.row_bytes + (rows.width - rows.fields) > kMaxLineBytes) {
            refuse_long_row(row);
        }
        spend_text(rows, rows.width - rows.fields, row);
        rows.row_bytes += rows.width - rows.fields;
    }
    ++rows.row_bytes;  // its LF
    // copies includes the row itself, so it must be at least 1. The total runs over the whole
    // sheet and is not reset between rows.
    rows.repeated_bytes += (copies - 1) * rows.row_bytes;
    if (rows.repeated_bytes > kMaxRepeatedRowBytes) {
        throw Class_file_error(row, "",
                               "the sheet repeats rows into more than " +
                                   std::to_string(kMaxRepeatedRowBytes >> 20) +
                                   " MiB of CSV text: refused");
    }
    // The first copy's cells and commas are already spent, leaving its LF, the further copies and
    // the blank lines: 10 bytes, 3 copies and a gap of 2 make 1 + 20 + 2 = 23.
    spend_text(rows, 1 + (copies - 1) * rows.row_bytes + (row - rows.lines - 1), row);
    rows.blank_lines = row - rows.lines - 1;
    rows.line = row;
    rows.row_copies = copies;
    // The last line the copies cover: row 5 with 3 copies gives 7, so the next row must be 8 or
    // later.
    rows.lines = row + copies - 1;
    rows.copies = copies - 1;
    rows.at = 0;
    rows.ready = true;
    return true;
}

namespace {

// The result points into rows.cells, so it must be used before the cells change.
Cell_row ready_row(const Csv_rows& rows)
{
    Cell_row row;
    row.line = rows.line;
    row.copies = rows.row_copies;
    row.fields = rows.width;
    row.cells = rows.cell_count;
    row.text = rows.cell_text;
    row.first = rows.cells.data();
    return row;
}

// Clears the row handed out, for the next to be written.
void row_taken(Csv_rows& rows)
{
    // Width, lines and repeated_bytes stay, as they belong to the sheet and not to the row.
    rows.ready = false;
    rows.cells_used = 0;
    rows.cell_count = 0;
    rows.cell_text = 0;
    rows.row_bytes = 0;
    rows.text.clear();
    rows.fields = 0;
    rows.at = 0;
    rows.copies = 0;
    rows.blank_lines = 0;
}

}  // namespace

// Fills buf across calls, resuming at rows.at; fewer than room bytes means that no ready row is
// left.
std::size_t take_csv(Csv_rows& rows, char* buf, std::size_t room)
{
    std::size_t got = 0;
    while (got != room) {
        if (rows.blank_lines != 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(rows.blank_lines, room - got));
            std::memset(buf + got, '\n', n);
            got += n;
            rows.blank_lines -= n;
            continue;
        }
        if (!rows.ready) {
            break;
        }
        if (rows.text.empty()) {
            append_csv_row(rows.text, ready_row(rows));
        }
        if (rows.at != rows.text.size()) {
            const std::size_t n = rows.text.copy(buf + got, room - got, rows.at);
            got += n;
            rows.at += n;
            continue;
        }
        // A further copy replays the text already built, from its start.
        if (rows.copies != 0) {
            --rows.copies;
            rows.at = 0;
            continue;
        }
        row_taken(rows);
    }
    return got;
}

bool take_cells(Csv_rows& rows, std::vector<char>& out)
{
    if (!rows.ready) {
        return false;
    }
    // The record carries the row's line number and copy count, so blank lines and repeats are not
    // written out. It must be made before row_taken clears the counts it reads.
    put_cell_row(out, ready_row(rows), std::string_view(rows.cells.data(), rows.cells_used));
    row_taken(rows);
    return true;
}

}  // namespace fails_bench
