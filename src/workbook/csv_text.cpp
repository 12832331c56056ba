#include "workbook/csv_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// What writing a field takes: its quotes, and the quotes within it doubled. One pass over
// the bytes, as every cell of a sheet goes through here.
struct Field_shape {
    bool quoted = false;
    std::size_t quotes = 0;
};

Field_shape field_shape(std::string_view text)
{
    Field_shape shape;
    shape.quoted = is_blank(text.front()) || is_blank(text.back());
    for (const char c : text) {
        if (c == '"') {
            ++shape.quotes;
        }
        shape.quoted |= c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    return shape;
}

std::size_t field_size(std::string_view text, const Field_shape& shape)
{
    return shape.quoted ? text.size() + 2 + shape.quotes : text.size();
}

void append_field(std::string& out, std::string_view text, const Field_shape& shape)
{
    if (!shape.quoted) {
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

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

[[noreturn]] void refuse_long_row(std::uint64_t row)
{
    throw Class_file_error(
        row, "", "the row is longer than " + std::to_string(kMaxLineBytes) + " bytes as CSV text");
}

}  // namespace

void limit_csv_text(Csv_rows& rows, std::uint64_t file_bytes)
{
    const std::uint64_t most = (~std::uint64_t{0} - kExpansionAllowance) / kMaxExpansionRatio;
    rows.text_limit = kExpansionAllowance + kMaxExpansionRatio * std::min(file_bytes, most);
}

void spend_text(Csv_rows& rows, std::uint64_t bytes, std::uint64_t row)
{
    if (bytes > rows.text_limit - std::min(rows.text_bytes, rows.text_limit)) {
        throw Class_file_error(
            row, "",
            "the sheet's cells expand to more than " + std::to_string(rows.text_limit >> 20) +
                " MiB of text (" + std::to_string(kExpansionAllowance >> 20) + " MiB and " +
                std::to_string(kMaxExpansionRatio) +
                " times the workbook's size), which no spreadsheet's cells do: refused");
    }
    rows.text_bytes += bytes;
}

std::string cell_reference(std::uint64_t column, std::uint64_t row)
{
    std::string letters;
    for (std::uint64_t n = column + 1; n != 0; n = (n - 1) / 26) {
        letters.insert(letters.begin(), kLetters[(n - 1) % 26]);
    }
    return letters + std::to_string(row);
}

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
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) {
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
    if (rows.fields != 0 && column < rows.fields) {
        throw Class_file_error(row, "",
                               "the cells of the row are out of order: column " +
                                   std::to_string(column + 1) + " comes after column " +
                                   std::to_string(rows.fields));
    }
    const std::uint64_t separators = column - rows.fields + (rows.fields != 0 ? 1 : 0);
    const Field_shape shape = field_shape(text);
    const std::size_t size = field_size(text, shape);
    if (rows.row.size() + separators + size > kMaxLineBytes) {
        refuse_long_row(row);
    }
    spend_text(rows, separators + size, row);
    rows.row.append(static_cast<std::size_t>(separators), ',');
    append_field(rows.row, text, shape);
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
    rows.width = std::max(rows.width, rows.fields);
    if (rows.fields < rows.width) {
        if (rows.row.size() + (rows.width - rows.fields) > kMaxLineBytes) {
            refuse_long_row(row);
        }
        spend_text(rows, rows.width - rows.fields, row);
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
    spend_text(rows, 1 + (copies - 1) * rows.row.size() + (row - rows.lines - 1), row);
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
