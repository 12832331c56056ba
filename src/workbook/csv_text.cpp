#include "workbook/csv_text.h"

#include <algorithm>
#include <cstring>

#include "fails_bench/class_file_error.h"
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

// A decimal number's digits, without sign, point or exponent, and where its point goes
// among them: the number is 0.digits times ten to the power point.
struct Decimal_digits {
    bool negative = false;
    std::string digits;
    std::int64_t point = 0;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool read_decimal(std::string_view text, Decimal_digits& out)
{
    std::size_t i = 0;
    if (i != text.size() && (text[i] == '-' || text[i] == '+')) {
        out.negative = text[i] == '-';
        ++i;
    }
    std::int64_t whole_digits = 0;
    bool any = false;
    for (; i != text.size() && is_digit(text[i]); ++i, ++whole_digits) {
        out.digits += text[i];
        any = true;
    }
    if (i != text.size() && text[i] == '.') {
        for (++i; i != text.size() && is_digit(text[i]); ++i) {
            out.digits += text[i];
            any = true;
        }
    }
    if (!any) {
        return false;
    }
    std::int64_t exponent = 0;
    if (i != text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative_exponent = false;
        if (i != text.size() && (text[i] == '-' || text[i] == '+')) {
            negative_exponent = text[i] == '-';
            ++i;
        }
        const std::size_t first = i;
        // Nine digits hold every exponent a number of a spreadsheet has, and more.
        for (; i != text.size() && is_digit(text[i]) && i - first < 9; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == first) {
            return false;
        }
        exponent = negative_exponent ? -exponent : exponent;
    }
    out.point = whole_digits + exponent;
    return i == text.size();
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

bool append_percent(std::string& out, std::string_view text)
{
    Decimal_digits d;
    if (!read_decimal(text, d)) {
        return false;
    }
    std::string& digits = d.digits;
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    d.point -= static_cast<std::int64_t>(lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.empty()) {
        out += "0%";
        return true;
    }
    // Times 100: the point moves two places right.
    const std::int64_t point = d.point + 2;
    const auto size = static_cast<std::int64_t>(digits.size());
    if (d.negative) {
        out += '-';
    }
    // Written out in full while that is short; a number far from 1 keeps an exponent.
    if (point > 40 || point < -20) {
        out += digits.front();
        if (size > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(point - 1);
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= size) {
        out += digits;
        out.append(static_cast<std::size_t>(point - size), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    out += '%';
    return true;
}

}  // namespace fails_bench
