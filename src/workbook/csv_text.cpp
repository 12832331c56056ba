#include "workbook/csv_text.h"

#include <algorithm>
#include <cstring>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "workbook/limits.h"

namespace fails_bench {

namespace {

// The CSV reader strips blanks around a field that is not quoted.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool needs_quotes(std::string_view text)
{
    return is_blank(text.front()) || is_blank(text.back()) ||
           text.find_first_of(",\"\r\n") != std::string_view::npos;
}

std::size_t quoted_size(std::string_view text)
{
    if (!needs_quotes(text)) {
        return text.size();
    }
    return text.size() + 2 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
}

void append_field(std::string& out, std::string_view text)
{
    if (!needs_quotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

[[noreturn]] void refuse_long_row(std::uint64_t row)
{
    throw Class_file_error(
        row, "", "the row is longer than " + std::to_string(kMaxLineBytes) + " bytes as CSV text");
}

}  // namespace

void add_field(Csv_rows& rows, std::uint64_t column, std::string_view text, std::uint64_t row)
{
    if (column >= kMaxSheetColumns) {
        throw Class_file_error(row, "",
                               "a cell lies past column " + std::to_string(kMaxSheetColumns) +
                                   " (XFD), the last a sheet may have");
    }
    if (rows.fields != 0 && column < rows.fields) {
        throw Class_file_error(row, "",
                               "the cells of the row are out of order: column " +
                                   std::to_string(column + 1) + " comes after column " +
                                   std::to_string(rows.fields));
    }
    const std::uint64_t separators = column - rows.fields + (rows.fields != 0 ? 1 : 0);
    if (rows.row.size() + separators + quoted_size(text) > kMaxLineBytes) {
        refuse_long_row(row);
    }
    rows.row.append(static_cast<std::size_t>(separators), ',');
    append_field(rows.row, text);
    rows.fields = column + 1;
}

bool end_row(Csv_rows& rows, std::uint64_t row, std::uint64_t copies)
{
    if (rows.fields == 0) {
        return false;
    }
    if (row <= rows.lines) {
        throw Class_file_error(row, "",
                               "the rows are out of order: row " + std::to_string(row) +
                                   " comes after row " + std::to_string(rows.lines));
    }
    if (row > kMaxSheetRows || copies > kMaxSheetRows - row + 1) {
        throw Class_file_error(0, "",
                               "a row with content lies past row " + std::to_string(kMaxSheetRows) +
                                   ", the last a sheet may have");
    }
    if (rows.width == 0) {
        rows.width = rows.fields;
    } else if (rows.fields < rows.width) {
        if (rows.row.size() + (rows.width - rows.fields) > kMaxLineBytes) {
            refuse_long_row(row);
        }
        rows.row.append(static_cast<std::size_t>(rows.width - rows.fields), ',');
    }
    rows.row += '\n';
    rows.repeated_bytes += (copies - 1) * rows.row.size();
    if (rows.repeated_bytes > kMaxRepeatedRowBytes) {
        throw Class_file_error(row, "",
                               "the sheet repeats rows into more than " +
                                   std::to_string(kMaxRepeatedRowBytes >> 20) +
                                   " MiB of CSV text: refused");
    }
    rows.blank_lines = row - rows.lines - 1;
    rows.lines = row + copies - 1;
    rows.copies = copies - 1;
    rows.at = 0;
    rows.ready = true;
    return true;
}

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
        if (rows.at != rows.row.size()) {
            const std::size_t n = rows.row.copy(buf + got, room - got, rows.at);
            got += n;
            rows.at += n;
            continue;
        }
        if (rows.copies != 0) {
            --rows.copies;
            rows.at = 0;
            continue;
        }
        rows.ready = false;
        rows.row.clear();
        rows.fields = 0;
        rows.at = 0;
    }
    return got;
}

}  // namespace fails_bench
