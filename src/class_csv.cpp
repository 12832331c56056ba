#include "class_csv.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "grade_terms.h"
#include "number_parse.h"
#include "fails_bench/printable.h"

// CSV, as spreadsheets write it (RFC 4180): a field is quoted when it holds the separator,
// a quote or a line break, and a quote inside is doubled.

namespace fails_bench {

namespace {

// Blanks around an unquoted field are no part of it; a tab is one unless it separates.
std::string_view trim(std::string_view field, char separator)
{
    const auto blank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
    while (!field.empty() && blank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && blank(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_unclosed(const char* start,
                                                                  const char* last,
                                                                  std::size_t line)
{
    throw Class_file_error(
        line, std::string(start, last),
        "the quoted field " +
            quoted(std::string_view(start, static_cast<std::size_t>(last - start))) +
            " has no closing quote on its line (a field may not "
            "hold a line break)");
}

// The refusal of a quoted field, from start, that goes on at after, past its closing quote.
[[noreturn]] __attribute__((noinline, cold)) void refuse_after_quote(
    const char* start, const char* after, const char* last, char separator, std::size_t line)
{
    const auto* end = static_cast<const char*>(
        std::memchr(after, separator, static_cast<std::size_t>(last - after)));
    const char* const field_end = end != nullptr ? end : last;
    const std::string_view field(start, static_cast<std::size_t>(field_end - start));
    throw Class_file_error(line, std::string(field),
                           "the field " + quoted(field) + " goes on after its closing quote");
}

// The quoted field whose opening quote is at start, as next_csv_field gives it.
std::string_view quoted_csv_field(const char* start, const char*& p, const char* last,
                                  char separator, std::string& scratch, std::size_t line)
{
    const char* q = start + 1;
    const std::size_t scratch_at = scratch.size();
    bool copied = false;
    for (;;) {
        const auto* quote =
            static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(last - q)));
        if (quote == nullptr) {
            refuse_unclosed(start, last, line);
        }
        if (quote + 1 != last && quote[1] == '"') {
            // A doubled quote stands for one.
            scratch.append(q, quote + 1);
            copied = true;
            q = quote + 2;
            continue;
        }
        const char* after = quote + 1;
        while (after != last && *after != separator && (*after == ' ' || *after == '\t')) {
            ++after;
        }
        if (after != last && *after != separator) {
            refuse_after_quote(start, after, last, separator, line);
        }
        p = after;
        if (!copied) {
            return {start + 1, static_cast<std::size_t>(quote - start - 1)};
        }
        scratch.append(q, quote);
        return std::string_view(scratch).substr(scratch_at);
    }
}

// The next field of [p, last), p at its first byte; p moves to the separator after it, or
// to last. A quoted field is given without its quotes; one that holds doubled quotes is
// copied, undoubled, to the end of scratch, whose room the caller has made.
std::string_view next_csv_field(const char*& p, const char* last, char separator,
                                std::string& scratch, std::size_t line)
{
    const char* start = p;
    while (start != last && (*start == ' ' || (*start == '\t' && separator != '\t'))) {
        ++start;
    }
    if (start == last || *start != '"') {
        const auto* end =
            static_cast<const char*>(std::memchr(p, separator, static_cast<std::size_t>(last - p)));
        const char* const field_end = end != nullptr ? end : last;
        const std::string_view field(p, static_cast<std::size_t>(field_end - p));
        p = field_end;
        return trim(field, separator);
    }
    return quoted_csv_field(start, p, last, separator, scratch, line);
}

// A header as matched: lower case, '_' and '-' read as spaces, no blanks around.
std::string header_key(std::string_view header)
{
    std::string key;
    for (const char c : trim(header, '\0')) {
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if (c == '_' || c == '-') {
            key += ' ';
        } else {
            key += c;
        }
    }
    return key;
}

Column_role role_of(std::string_view header)
{
    const std::string key = header_key(header);
    if (key == "name" || key == "student") {
        return Column_role::name;
    }
    if (key == "first name") {
        return Column_role::first_name;
    }
    if (key == "last name") {
        return Column_role::last_name;
    }
    if (key == "midterm") {
        return Column_role::midterm;
    }
    if (key == "final") {
        return Column_role::final;
    }
    if (key.rfind("hw", 0) == 0 || key.rfind("homework", 0) == 0) {
        return Column_role::homework;
    }
    return Column_role::ignored;
}

// The header's fields split at separator, or nothing where its quotes are not well formed.
std::vector<std::string> header_fields(std::string_view text, char separator)
{
    std::vector<std::string> fields;
    std::string scratch;
    scratch.reserve(text.size());
    const char* p = text.data();
    const char* const last = p + text.size();
    try {
        for (;;) {
            scratch.clear();
            fields.emplace_back(next_csv_field(p, last, separator, scratch, 1));
            if (p == last) {
                return fields;
            }
            ++p;
        }
    } catch (const Class_file_error&) {
        return {};
    }
}

std::size_t known_columns(const std::vector<std::string>& fields)
{
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const auto& f) {
        return role_of(f) != Column_role::ignored;
    }));
}

std::string separator_name(char separator)
{
    return separator == '\t' ? "a tab" : "'" + std::string(1, separator) + "'";
}

// The column header of the index-th field, for messages.
std::string column(const Csv_layout& layout, std::size_t index)
{
    return "column " + quoted(layout.headers[index]);
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_csv_score(const Csv_layout& layout,
                                                                   std::size_t index,
                                                                   std::string_view field,
                                                                   std::size_t line,
                                                                   Number_parse why)
{
    std::string what = column(layout, index) + ": " + quoted(field);
    if (why == Number_parse::out_of_range) {
        what += " is out of range";
    } else if (layout.decimal_comma && field.find('.') != std::string_view::npos) {
        what +=
            " is not a score: with decimal commas, '.' is neither a decimal point nor "
            "accepted between thousands";
    } else if (!layout.decimal_comma && field.find(',') != std::string_view::npos) {
        what +=
            " is not a score: the decimal point is '.' (--decimal-comma reads '70,5' as "
            "70.5)";
    } else {
        what += " is not a score";
    }
    throw Class_file_error(line, std::string(field), what);
}

// Reads a score field, trimmed and not empty; *text is what it was typed as in the C
// form, a copy in scratch where it holds a decimal comma.
double csv_score(const Csv_layout& layout, std::size_t index, std::string_view field,
                 std::size_t line, std::string& scratch, std::string_view& text)
{
    text = field;
    if (layout.decimal_comma) {
        const std::size_t comma = field.find(',');
        if (field.find('.') != std::string_view::npos) {
            refuse_csv_score(layout, index, field, line, Number_parse::invalid);
        }
        if (comma != std::string_view::npos) {
            const std::size_t at = scratch.size();
            scratch.append(field.data(), field.size());
            scratch[at + comma] = '.';
            text = std::string_view(scratch).substr(at, field.size());
        }
    }
    double x = 0;
    const Number_parse r = parse_score(text.data(), text.data() + text.size(), x);
    if (r != Number_parse::ok) {
        refuse_csv_score(layout, index, field, line, r);
    }
    return x;
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_empty(const Csv_layout& layout,
                                                               std::size_t index, std::size_t line)
{
    std::string what = column(layout, index) + " is empty";
    if (layout.roles[index] == Column_role::homework) {
        what += " (--missing zero counts a missing mark as 0, --missing skip leaves it out)";
    }
    throw Class_file_error(line, "", what);
}

// The header's fields at separator or, where separator is 0, at the separator that makes
// the most known headers, as a sniffer would find it; separator is then set to that one.
std::vector<std::string> sniff_header(std::string_view text, char& separator)
{
    if (separator != 0) {
        return header_fields(text, separator);
    }
    std::vector<std::string> fields;
    std::size_t best = 0;
    for (const char candidate : {',', ';', '\t'}) {
        std::vector<std::string> f = header_fields(text, candidate);
        const std::size_t known = known_columns(f);
        if (known > best || separator == 0) {
            best = known;
            separator = candidate;
            fields = std::move(f);
        }
    }
    return fields;
}

// The columns a header has named so far.
struct Columns_seen {
    bool name = false;
    bool first = false;
    bool last = false;
    bool midterm = false;
    bool final = false;
    bool homework = false;
};

// Notes the column of a header field, whose role is role; every column but the homework
// and the ignored ones may be named only once.
void note_column(Columns_seen& seen, Column_role role, const std::string& field)
{
    bool* once = nullptr;
    switch (role) {
        case Column_role::name:
            once = &seen.name;
            break;
        case Column_role::first_name:
            once = &seen.first;
            break;
        case Column_role::last_name:
            once = &seen.last;
            break;
        case Column_role::midterm:
            once = &seen.midterm;
            break;
        case Column_role::final:
            once = &seen.final;
            break;
        case Column_role::homework:
            seen.homework = true;
            break;
        case Column_role::ignored:
            break;
    }
    if (once != nullptr) {
        if (*once) {
            throw Class_file_error(
                1, field, "the header names the column " + quoted(trim(field, 0)) + " twice");
        }
        *once = true;
    }
}

// A name column wins over a pair of first and last names.
void drop_name_pair(std::vector<Column_role>& roles)
{
    for (Column_role& role : roles) {
        if (role == Column_role::first_name || role == Column_role::last_name) {
            role = Column_role::ignored;
        }
    }
}

// The columns the grade needs that the header has not named, as the message names them.
std::vector<std::string> missing_columns(const Columns_seen& seen)
{
    std::vector<std::string> missing;
    if (!seen.name && !(seen.first && seen.last)) {
        missing.emplace_back(seen.first ? "'last name'"
                             : seen.last
                                 ? "'first name'"
                                 : "'name' (or 'student', or 'first name' and 'last name')");
    }
    if (!seen.midterm) {
        missing.emplace_back("'midterm'");
    }
    if (!seen.final) {
        missing.emplace_back("'final'");
    }
    if (!seen.homework) {
        missing.emplace_back("homework ('hw...' or 'homework...')");
    }
    return missing;
}

[[noreturn]] void refuse_missing_columns(std::string_view text,
                                         const std::vector<std::string>& missing, char separator)
{
    std::string what = "the header line has no column for ";
    for (std::size_t i = 0; i != missing.size(); ++i) {
        what += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    what += " (fields separated by " + separator_name(separator) + ")";
    throw Class_file_error(1, std::string(text.substr(0, 200)), what);
}

// A row of empty cells is what a spreadsheet writes for an empty row.
bool is_empty_row(const char* p, const char* last, char separator)
{
    while (p != last && (*p == separator || *p == ' ')) {
        ++p;
    }
    return p == last;
}

// A CSV line as its cells are read: the student's fields, and the name's columns until
// the name is made of them.
struct Csv_row {
    Class_line fields{};
    std::string_view name;
    std::string_view first_name;
    std::string_view last_name;
    std::size_t last_name_index = 0;
};

// Reads the cell of a homework column, trimmed, as the layout's missing marks say.
void read_homework_cell(const Csv_layout& layout, std::size_t index, std::string_view field,
                        std::size_t line, std::string& scratch, Homework& hw)
{
    if (!field.empty()) {
        std::string_view typed;
        hw.scores.push_back(csv_score(layout, index, field, line, scratch, typed));
        hw.texts.push_back(typed);
    } else if (layout.missing == Missing_marks::zero) {
        hw.scores.push_back(0);
        hw.texts.emplace_back("0");
    } else if (layout.missing == Missing_marks::error) {
        refuse_empty(layout, index, line);
    }
}

// Reads the cell of the index-th column, which the header names, into row or hw.
void read_cell(const Csv_layout& layout, std::size_t index, std::string_view field,
               std::size_t line, std::string& scratch, Csv_row& row, Homework& hw)
{
    switch (layout.roles[index]) {
        case Column_role::homework:
            read_homework_cell(layout, index, field, line, scratch, hw);
            break;
        case Column_role::midterm:
        case Column_role::final: {
            if (field.empty()) {
                refuse_empty(layout, index, line);
            }
            const bool midterm = layout.roles[index] == Column_role::midterm;
            (midterm ? row.fields.midterm : row.fields.final) =
                csv_score(layout, index, field, line, scratch,
                          midterm ? row.fields.midterm_text : row.fields.final_text);
            break;
        }
        case Column_role::name:
            if (field.empty()) {
                refuse_empty(layout, index, line);
            }
            row.name = field;
            break;
        case Column_role::first_name:
            row.first_name = field;
            break;
        case Column_role::last_name:
            row.last_name = field;
            row.last_name_index = index;
            break;
        case Column_role::ignored:
            break;
    }
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_field_count(std::size_t fields,
                                                                     std::size_t columns,
                                                                     char separator,
                                                                     std::size_t line)
{
    throw Class_file_error(line, "",
                           "the line has " + std::to_string(fields) +
                               (fields == 1 ? " field" : " fields") + ", the header " +
                               std::to_string(columns) + " (fields separated by " +
                               separator_name(separator) + ")");
}

// The student's name: the name column's, or else made of the first and last names, in
// scratch when it takes both.
std::string_view row_name(const Csv_layout& layout, const Csv_row& row, std::size_t line,
                          std::string& scratch)
{
    if (!row.name.empty()) {
        return row.name;
    }
    if (row.first_name.empty() && row.last_name.empty()) {
        refuse_empty(layout, row.last_name_index, line);
    }
    if (row.first_name.empty() || row.last_name.empty()) {
        return row.first_name.empty() ? row.last_name : row.first_name;
    }
    const std::size_t at = scratch.size();
    scratch.append(row.last_name.data(), row.last_name.size());
    scratch += ", ";
    scratch.append(row.first_name.data(), row.first_name.size());
    return std::string_view(scratch).substr(at);
}

}  // namespace

bool read_csv_header(std::string_view text, const Grading_options& options, Csv_layout& out)
{
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    const bool insist = options.input == Input_kind::csv;
    if (!insist && !text.empty() && text.front() == '#') {
        return false;
    }
    char separator = options.separator;
    const std::vector<std::string> fields = sniff_header(text, separator);
    if (!insist && known_columns(fields) < 2) {
        return false;
    }
    if (!line_fits(text.size())) {
        throw line_too_long(1);
    }

    Csv_layout layout;
    layout.separator = separator;
    layout.decimal_comma = options.decimal_comma || separator == ';';
    layout.missing = options.missing;
    Columns_seen seen;
    for (const std::string& field : fields) {
        const Column_role role = role_of(field);
        note_column(seen, role, field);
        layout.roles.push_back(role);
        layout.headers.push_back(field);
    }
    if (seen.name) {
        drop_name_pair(layout.roles);
    }
    const std::vector<std::string> missing = missing_columns(seen);
    if (!missing.empty()) {
        refuse_missing_columns(text, missing, separator);
    }
    out = std::move(layout);
    return true;
}

// Flattened, as the plain reader is: it is the loop of a CSV class.
__attribute__((flatten)) bool parse_csv_line(std::string_view text, std::size_t line,
                                             const Csv_layout& layout, Class_line& out,
                                             Homework& hw, std::string& scratch)
{
    const char* p = text.data();
    const char* last = p + text.size();
    if (p != last && last[-1] == '\r') {
        --last;
    }
    if (!line_fits(static_cast<std::size_t>(last - p))) {
        throw line_too_long(line);
    }
    const char separator = layout.separator;
    if (is_empty_row(p, last, separator)) {
        return false;
    }
    // Every view into scratch stays put: what is copied there for a line, names and
    // scores, is at most twice the line's length.
    scratch.clear();
    scratch.reserve(2 * static_cast<std::size_t>(last - p) + 2);
    hw.scores.clear();
    hw.texts.clear();

    const std::size_t columns = layout.roles.size();
    Csv_row row;
    std::size_t index = 0;
    for (;; ++index) {
        const std::string_view field = next_csv_field(p, last, separator, scratch, line);
        if (index < columns) {
            read_cell(layout, index, field, line, scratch, row, hw);
        }
        if (p == last) {
            break;
        }
        ++p;
    }
    if (index + 1 != columns) {
        refuse_field_count(index + 1, columns, separator, line);
    }
    const std::string_view name = row_name(layout, row, line, scratch);
    check_name(name, line);
    if (hw.scores.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + ": " + kNoHomework);
    }
    row.fields.name = name;
    out = row.fields;
    return true;
}

}  // namespace fails_bench
