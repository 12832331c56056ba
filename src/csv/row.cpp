#include "csv/row.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "csv/cell_row.h"
#include "csv/titles.h"
#include "exact/number.h"
#include "exact/terms.h"
#include "fails_bench/printable.h"
#include "text/ascii_case.h"

// CSV, as spreadsheets write it (RFC 4180): a field is quoted when it holds the separator,
// a quote or a line break, and a quote inside is doubled.

namespace fails_bench {

namespace {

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
        while (after != last && *after != separator && is_blank(*after)) {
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
    while (start != last && is_blank(*start, separator)) {
        ++start;
    }
    if (start == last || *start != '"') {
        // An empty line may come as a view with no bytes at all, which memchr may not be given.
        const auto* end = p == last ? nullptr
                                    : static_cast<const char*>(std::memchr(
                                          p, separator, static_cast<std::size_t>(last - p)));
        const char* const field_end = end != nullptr ? end : last;
        const std::string_view field(p, static_cast<std::size_t>(field_end - p));
        p = field_end;
        return trim_blanks(field, separator);
    }
    return quoted_csv_field(start, p, last, separator, scratch, line);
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
    Remedy remedy = Remedy::none;
    if (why == Number_parse::out_of_range) {
        what += " is out of range";
    } else if (layout.decimal_comma && field.find('.') != std::string_view::npos) {
        what +=
            " is not a score: with decimal commas, '.' is neither a decimal point nor "
            "accepted between thousands";
        remedy = Remedy::decimal_point;
    } else if (!layout.decimal_comma && field.find(',') != std::string_view::npos) {
        what += " is not a score: the decimal point is '.'";
        remedy = Remedy::decimal_comma;
    } else {
        what += " is not a score";
    }
    throw Class_file_error(line, std::string(field), what, remedy);
}

// A field without the percent sign a spreadsheet shows after a percentage ('80%',
// '74,6 %', with a space or a no-break space before it): scores are out of 100.
std::string_view without_percent(std::string_view field)
{
    if (field.empty() || field.back() != '%') {
        return field;
    }
    field.remove_suffix(1);
    for (;;) {
        if (!field.empty() && field.back() == ' ') {
            field.remove_suffix(1);
        } else if (field.size() >= 2 && field.compare(field.size() - 2, 2, "\xC2\xA0") == 0) {
            field.remove_suffix(2);  // U+00A0
        } else if (field.size() >= 3 && field.compare(field.size() - 3, 3, "\xE2\x80\xAF") == 0) {
            field.remove_suffix(3);  // U+202F, as LibreOffice writes '74,6 %' in French
        } else {
            return field;
        }
    }
}

// Reads a score field, trimmed and not empty; *text is what it was typed as in the C
// form, a copy in scratch where it holds a decimal comma.
double csv_score(const Csv_layout& layout, std::size_t index, std::string_view field,
                 std::size_t line, std::string& scratch, std::string_view& text)
{
    text = without_percent(field);
    if (layout.decimal_comma) {
        const std::size_t comma = text.find(',');
        if (text.find('.') != std::string_view::npos) {
            refuse_csv_score(layout, index, field, line, Number_parse::invalid);
        }
        if (comma != std::string_view::npos) {
            const std::size_t at = scratch.size();
            scratch.append(text.data(), text.size());
            scratch[at + comma] = '.';
            text = std::string_view(scratch).substr(at, text.size());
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
    throw Class_file_error(
        line, "", column(layout, index) + " is empty",
        layout.roles[index] == Column_role::homework ? Remedy::missing_marks : Remedy::none);
}

// What a cell of a score column holds besides a score.
enum class Mark : unsigned char { score, empty, excused };

// '-' is how Moodle writes no grade, 'EX' how Canvas writes an excused one.
Mark mark_of(std::string_view field)
{
    if (field.empty() || (field.size() == 1 && field.front() == '-')) {
        return Mark::empty;
    }
    const auto c = field.front() | 0x20;
    if ((c == 'e' &&
         (equals_ignoring_case(field, "ex") || equals_ignoring_case(field, "excused")))) {
        return Mark::excused;
    }
    return Mark::score;
}

// A CSV line as its cells are read: the student's fields, the name's columns until the
// name is made of them, and what decides whether the row is a student's.
struct Csv_cells {
    Class_line fields{};
    std::string_view name;
    std::string_view first_name;
    std::string_view last_name;
    std::string_view username;
    std::size_t name_index = 0;
    bool unavailable = false;
    Mark midterm = Mark::score;
    Mark final = Mark::score;
    std::size_t empty_homework = 0;  // the first empty homework cell's column, plus one
};

// Reads the cell of a homework column, trimmed, as the layout's missing marks say.
void read_homework_cell(const Csv_layout& layout, std::size_t index, std::string_view field,
                        std::size_t line, std::string& scratch, Csv_cells& row, Homework& hw)
{
    const Mark mark = mark_of(field);
    if (mark == Mark::score) {
        std::string_view typed;
        const double x = csv_score(layout, index, field, line, scratch, typed);
        hw.scores.push_back(Typed_score{x, typed});
    } else if (mark == Mark::excused) {
        // Excused work counts neither for nor against: it is out of the median.
    } else if (layout.missing == Missing_marks::zero) {
        hw.scores.push_back(Typed_score{0, "0"});
    } else if (layout.missing == Missing_marks::error && row.empty_homework == 0) {
        row.empty_homework = index + 1;
    }
}

// Reads the cell of the index-th column, which the header names, into row or hw.
void read_cell(const Csv_layout& layout, std::size_t index, std::string_view field,
               std::size_t line, std::string& scratch, Csv_cells& row, Homework& hw)
{
    switch (layout.roles[index]) {
        case Column_role::homework:
            read_homework_cell(layout, index, field, line, scratch, row, hw);
            break;
        case Column_role::midterm:
        case Column_role::final: {
            const bool midterm = layout.roles[index] == Column_role::midterm;
            const Mark mark = mark_of(field);
            (midterm ? row.midterm : row.final) = mark;
            if (mark == Mark::score) {
                (midterm ? row.fields.midterm : row.fields.final) =
                    csv_score(layout, index, field, line, scratch,
                              midterm ? row.fields.midterm_text : row.fields.final_text);
            }
            break;
        }
        case Column_role::name:
            row.name = field;
            row.name_index = index;
            break;
        case Column_role::first_name:
            row.first_name = field;
            break;
        case Column_role::last_name:
            row.last_name = field;
            row.name_index = index;
            break;
        case Column_role::availability:
            row.unavailable = equals_ignoring_case(field, "no");
            break;
        case Column_role::username:
            row.username = field;
            break;
        case Column_role::maximum:
            // The header's first rows were checked before; a later row may still differ.
            if (!field.empty() && !is_hundred(field)) {
                const std::size_t of = layout.maximum_of[index];
                refuse_maximum(line, field, layout.headers[of], layout.roles[of], field,
                               "as " + column(layout, index) + " says");
            }
            break;
        case Column_role::ignored:
        case Column_role::component:
            break;
    }
}

// Why a row is no student's to grade, or nullptr: a platform's test or preview student, or
// one marked as no longer available.
const char* left_out_because(const Csv_cells& row, std::string_view name)
{
    if (row.unavailable) {
        return "marked unavailable (Availability: No)";
    }
    if (name == "Student, Test" || name == "Test Student" || name == "Test, Student") {
        return "a test student";
    }
    constexpr std::string_view kPreview = "_previewuser";
    for (const std::string_view cell : {row.username, row.name, row.last_name, row.first_name}) {
        if (cell.size() >= kPreview.size() &&
            equals_ignoring_case(cell.substr(cell.size() - kPreview.size()), kPreview)) {
            return "a preview user";
        }
    }
    return nullptr;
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
std::string_view row_name(const Csv_layout& layout, const Csv_cells& row, std::size_t line,
                          std::string& scratch)
{
    if (layout.roles[row.name_index] == Column_role::name) {
        if (row.name.empty()) {
            refuse_empty(layout, row.name_index, line);
        }
        return row.name;
    }
    if (row.first_name.empty() && row.last_name.empty()) {
        refuse_empty(layout, row.name_index, line);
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

void refuse_maximum(std::size_t line, std::string_view field, std::string_view header,
                    Column_role /*role*/, std::string_view maximum, const std::string& where)
{
    throw Class_file_error(line, std::string(field),
                           "column " + quoted(trim_blanks(header)) + " is out of " +
                               quoted(maximum) + " points, " + where +
                               ", and the default rule takes every score out of 100",
                           Remedy::course_rule);
}

std::size_t csv_fields_into(std::string_view text, char separator, std::vector<std::string>& fields,
                            std::string& scratch)
{
    scratch.clear();
    scratch.reserve(text.size());
    const char* p = text.data();
    const char* const last = p + text.size();
    std::size_t count = 0;
    try {
        for (;;) {
            scratch.clear();
            const std::string_view field = next_csv_field(p, last, separator, scratch, 1);
            if (count == fields.size()) {
                fields.emplace_back();
            }
            fields[count++].assign(field.data(), field.size());
            if (p == last) {
                return count;
            }
            ++p;
        }
    } catch (const Class_file_error&) {
        return 0;
    }
}

std::vector<std::string> csv_fields(std::string_view text, char separator)
{
    std::vector<std::string> fields;
    std::string scratch;
    fields.resize(csv_fields_into(text, separator, fields, scratch));
    return fields;
}

// Why a student cannot be graded: an exam empty or excused, or no homework left.
std::string ungraded_why(const Csv_layout& layout, const Csv_cells& row, std::string_view name)
{
    if (row.midterm == Mark::score && row.final == Mark::score) {
        return quoted(name) + ": " + kNoHomework;
    }
    const bool midterm = row.midterm != Mark::score;
    std::string column_name;
    for (std::size_t i = 0; i < layout.roles.size(); ++i) {
        if (layout.roles[i] == (midterm ? Column_role::midterm : Column_role::final)) {
            column_name = column(layout, i);
        }
    }
    const Mark mark = midterm ? row.midterm : row.final;
    return column_name + (mark == Mark::excused ? " is excused: " : " is empty: ") + quoted(name) +
           " has no " + (midterm ? "midterm" : "final") + " score";
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_ungraded(const Csv_layout& layout,
                                                                  const Csv_cells& row,
                                                                  std::string_view name,
                                                                  std::size_t line)
{
    throw Ungraded_student(
        line, std::string(name), ungraded_why(layout, row, name),
        layout.incomplete == Incomplete::error ? Remedy::incomplete_report : Remedy::none);
}

// The refusal of a row with an empty homework cell, which also names what else must be
// decided before the row is graded: an exam it lacks whatever the missing marks count as, or
// homework that is all missing or excused, none left once missing marks are left out.
[[noreturn]] __attribute__((noinline, cold)) void refuse_undecided(const Csv_layout& layout,
                                                                   const Csv_cells& row,
                                                                   bool no_scores,
                                                                   std::string_view name,
                                                                   std::size_t line)
{
    const bool exam = row.midterm != Mark::score || row.final != Mark::score;
    if (!exam && !no_scores) {
        refuse_empty(layout, row.empty_homework - 1, line);
    }
    std::string what =
        column(layout, row.empty_homework - 1) + " is empty, and " +
        (exam ? ungraded_why(layout, row, name)
              : quoted(name) + " has no homework score once missing marks are left out");
    throw Class_file_error(
        line, std::string(name), what,
        layout.incomplete == Incomplete::error ? Remedy::mark_choices : Remedy::missing_marks);
}

namespace {

// The fields of a line of CSV text, one at a time.
struct Text_fields {
    const char* p;
    const char* last;
    char separator;
    std::string& scratch;
    std::size_t line;

    std::string_view next() { return next_csv_field(p, last, separator, scratch, line); }
    // Moves past the separator after the field; false at the line's end.
    bool more()
    {
        if (p == last) {
            return false;
        }
        ++p;
        return true;
    }
};

// The fields of a row of cells: each cell's text in its column, and empty fields between the
// cells and after them, up to the row's width, as its CSV text would hold them.
struct Cell_fields {
    explicit Cell_fields(const Cell_row& row) : p(row.first), left(row.cells), fields(row.fields)
    {
        take();
    }
    const char* p;
    std::uint32_t left;
    std::uint64_t fields;
    std::uint64_t index = 0;
    Sheet_cell cell;
    bool has = false;

    void take()
    {
        has = left != 0;
        if (has) {
            cell = take_cell(p);
            --left;
        }
    }
    std::string_view next()
    {
        if (!has || cell.column != index) {
            return {};
        }
        const std::string_view text = cell.text;
        take();
        return text;
    }
    bool more() { return ++index < fields; }
};

// Reads a student's row from its fields, as parse_csv_line says.
template <class Fields>
Csv_row read_fields(Fields& f, std::size_t line, const Csv_layout& layout, Class_line& out,
                    Homework& hw, std::string& scratch, const char** why)
{
    hw.scores.clear();
    const std::size_t columns = layout.roles.size();
    Csv_cells row;
    std::size_t index = 0;
    for (;; ++index) {
        const std::string_view field = f.next();
        if (index < columns) {
            read_cell(layout, index, field, line, scratch, row, hw);
        }
        if (!f.more()) {
            break;
        }
    }
    if (index + 1 != columns) {
        refuse_field_count(index + 1, columns, layout.separator, line);
    }
    const std::string_view name = row_name(layout, row, line, scratch);
    check_name(name, line);
    if (const char* reason = left_out_because(row, name); reason != nullptr) {
        out.name = name;
        *why = reason;
        return Csv_row::left_out;
    }
    if (row.empty_homework != 0) {
        refuse_undecided(layout, row, hw.scores.empty(), name, line);
    }
    if (row.midterm != Mark::score || row.final != Mark::score || hw.scores.empty()) {
        refuse_ungraded(layout, row, name, line);
    }
    row.fields.name = name;
    out = row.fields;
    return Csv_row::student;
}

}  // namespace

// Flattened, as the plain reader is: it is the loop of a CSV class.
__attribute__((flatten)) Csv_row parse_csv_line(std::string_view text, std::size_t line,
                                                const Csv_layout& layout, Class_line& out,
                                                Homework& hw, std::string& scratch,
                                                const char** why)
{
    text = frame_line(text, line);
    if (is_empty_row(text, layout.separator)) {
        return Csv_row::none;
    }
    // Every view into scratch stays put: what is copied there for a line, names and
    // scores, is at most twice the line's length.
    scratch.clear();
    scratch.reserve(2 * text.size() + 2);
    Text_fields fields{text.data(), text.data() + text.size(), layout.separator, scratch, line};
    return read_fields(fields, line, layout, out, hw, scratch, why);
}

__attribute__((flatten)) Csv_row parse_cell_row(const Cell_row& cells, std::size_t line,
                                                const Csv_layout& layout, Class_line& out,
                                                Homework& hw, std::string& scratch,
                                                const char** why)
{
    // Cells with no text are a row of empty fields: an empty row.
    if (cells.text == 0) {
        return Csv_row::none;
    }
    // As for a line: its CSV text is at least its cells' text and a separator between fields.
    scratch.clear();
    scratch.reserve(2 * (cells.text + static_cast<std::size_t>(cells.fields)) + 2);
    Cell_fields fields(cells);
    return read_fields(fields, line, layout, out, hw, scratch, why);
}

namespace {

// A rule's row as its cells are read: the name's cells, and what the components lack.
struct Rule_row {
    Csv_cells names;
    std::size_t empty = 0;    // the first empty cell of a series, its column plus one
    std::size_t lacking = 0;  // the first column whose component is left with no score, plus one
    Mark lacking_mark = Mark::score;
    bool row_maxima = false;  // some cell waits for its row's maximum column
};

// Reads a cell of a component's column into cells, as the component and the missing marks
// say. A cell written as a percentage is out of 100; a cell of a column whose maximum is
// given row by row takes it once the row is read.
void read_rule_cell(const Csv_layout& layout, std::size_t index, std::string_view field,
                    std::size_t line, std::string& scratch, Rule_row& row, Rule_cells& cells)
{
    const std::size_t k = layout.component_of[index];
    std::vector<Rule_cell>& scores = cells.components[k];
    const Column_maximum& m = layout.maxima[index];
    const Mark mark = mark_of(field);
    if (mark == Mark::score) {
        std::string_view typed;
        const double x = csv_score(layout, index, field, line, scratch, typed);
        if (without_percent(field).size() != field.size()) {
            scores.push_back(Rule_cell{x, typed, 100, "100"});
            return;
        }
        if (m.source == Maximum_source::maximum_column) {
            row.row_maxima = true;
        }
        scores.push_back(Rule_cell{x, typed, m.value, m.text});
        return;
    }
    if (layout.series[k] == 0) {
        if (row.lacking == 0) {
            row.lacking = index + 1;
            row.lacking_mark = mark;
        }
    } else if (mark == Mark::empty && layout.missing == Missing_marks::zero) {
        scores.push_back(Rule_cell{0, "0", m.value, m.text});
        if (m.source == Maximum_source::maximum_column) {
            row.row_maxima = true;
        }
    } else if (mark == Mark::empty && layout.missing == Missing_marks::error && row.empty == 0) {
        row.empty = index + 1;
    }
}

// Gives each score of a column whose maximum a column beside it holds that row's maximum,
// from the row's fields read again: a maximum column may stand before or after its scores.
template <class Fields>
__attribute__((noinline)) void take_row_maxima(Fields f, std::size_t line, const Csv_layout& layout,
                                               Rule_cells& cells, std::string& scratch)
{
    const std::size_t columns = layout.roles.size();
    std::vector<std::string_view> fields;
    fields.reserve(columns);
    for (;;) {
        fields.push_back(f.next());
        if (!f.more()) {
            break;
        }
    }
    std::vector<std::size_t> next(cells.components.size(), 0);
    for (std::size_t i = 0; i < columns; ++i) {
        if (layout.roles[i] != Column_role::component) {
            continue;
        }
        const std::size_t k = layout.component_of[i];
        const std::string_view cell = fields[i];
        const Mark mark = mark_of(cell);
        const bool scored = mark == Mark::score || (mark == Mark::empty && layout.series[k] != 0 &&
                                                    layout.missing == Missing_marks::zero);
        if (!scored) {
            continue;
        }
        Rule_cell& score = cells.components[k][next[k]++];
        const Column_maximum& m = layout.maxima[i];
        if (m.source != Maximum_source::maximum_column ||
            (mark == Mark::score && without_percent(cell).size() != cell.size())) {
            continue;
        }
        std::string_view maximum = trim_blanks(fields[m.column]);
        if (layout.decimal_comma && maximum.find(',') != std::string_view::npos) {
            const std::size_t at = scratch.size();
            scratch.append(maximum.data(), maximum.size());
            std::replace(scratch.begin() + static_cast<std::ptrdiff_t>(at), scratch.end(), ',',
                         '.');
            maximum = std::string_view(scratch).substr(at);
        }
        double x = 0;
        if (maximum.empty()) {
            maximum = "100";
            x = 100;
        } else if (parse_number(maximum.data(), maximum.data() + maximum.size(), x) !=
                       Number_parse::ok ||
                   !(x > 0)) {
            throw Class_file_error(line, std::string(fields[m.column]),
                                   column(layout, m.column) + ": " + quoted(fields[m.column]) +
                                       " is not a number of points above 0");
        }
        score.maximum = x;
        score.maximum_text = maximum;
    }
}

// The component of the index-th column, as messages name it.
std::string component_name(const Csv_layout& layout, const Rule& rule, std::size_t index)
{
    return rule.components[layout.component_of[index]].name;
}

[[noreturn]] __attribute__((noinline, cold)) void refuse_rule_row(const Csv_layout& layout,
                                                                  const Rule& rule,
                                                                  const Rule_row& row,
                                                                  std::string_view name,
                                                                  std::size_t line)
{
    std::string lacking;
    if (row.lacking != 0) {
        const std::size_t i = row.lacking - 1;
        lacking = column(layout, i) +
                  (row.lacking_mark == Mark::excused ? " is excused: " : " is empty: ") +
                  quoted(name) + " has no " + component_name(layout, rule, i) + " score";
    }
    if (row.empty == 0) {
        throw Ungraded_student(
            line, std::string(name), lacking,
            layout.incomplete == Incomplete::error ? Remedy::incomplete_report : Remedy::none);
    }
    if (lacking.empty()) {
        refuse_empty(layout, row.empty - 1, line);
    }
    throw Class_file_error(
        line, std::string(name), column(layout, row.empty - 1) + " is empty, and " + lacking,
        layout.incomplete == Incomplete::error ? Remedy::mark_choices : Remedy::missing_marks);
}

// Reads a row graded by a rule from its fields, as parse_rule_line says; again, a copy of the
// fields as they were at the row's start, reads the row's maxima.
template <class Fields>
Csv_row read_rule_fields(Fields& f, const Fields& again, std::size_t line, const Csv_layout& layout,
                         const Rule& rule, std::string_view& name, Rule_cells& cells,
                         std::string& scratch, const char** why)
{
    cells.components.resize(layout.series.size());
    for (std::vector<Rule_cell>& scores : cells.components) {
        scores.clear();
    }
    const std::size_t columns = layout.roles.size();
    Rule_row row;
    Homework unused;
    std::size_t index = 0;
    for (;; ++index) {
        const std::string_view field = f.next();
        if (index < columns) {
            if (layout.roles[index] == Column_role::component) {
                read_rule_cell(layout, index, field, line, scratch, row, cells);
            } else if (layout.roles[index] != Column_role::maximum) {
                read_cell(layout, index, field, line, scratch, row.names, unused);
            }
        }
        if (!f.more()) {
            break;
        }
    }
    if (index + 1 != columns) {
        refuse_field_count(index + 1, columns, layout.separator, line);
    }
    name = row_name(layout, row.names, line, scratch);
    check_name(name, line);
    if (const char* reason = left_out_because(row.names, name); reason != nullptr) {
        *why = reason;
        return Csv_row::left_out;
    }
    if (row.empty != 0 || row.lacking != 0) {
        refuse_rule_row(layout, rule, row, name, line);
    }
    if (row.row_maxima) {
        take_row_maxima(again, line, layout, cells, scratch);
    }
    return Csv_row::student;
}

}  // namespace

// Flattened, as the other readers are: it is the loop of a class graded by a rule.
__attribute__((flatten)) Csv_row parse_rule_line(std::string_view text, std::size_t line,
                                                 const Csv_layout& layout, const Rule& rule,
                                                 std::string_view& name, Rule_cells& cells,
                                                 std::string& scratch, const char** why)
{
    text = frame_line(text, line);
    if (is_empty_row(text, layout.separator)) {
        return Csv_row::none;
    }
    // Room for what a line's fields may copy, and for its maximum cells read again.
    scratch.clear();
    scratch.reserve(5 * text.size() + 8);
    const Text_fields start{text.data(), text.data() + text.size(), layout.separator, scratch,
                            line};
    Text_fields fields = start;
    return read_rule_fields(fields, start, line, layout, rule, name, cells, scratch, why);
}

__attribute__((flatten)) Csv_row parse_rule_cells(const Cell_row& row, std::size_t line,
                                                  const Csv_layout& layout, const Rule& rule,
                                                  std::string_view& name, Rule_cells& cells,
                                                  std::string& scratch, const char** why)
{
    if (row.text == 0) {
        return Csv_row::none;
    }
    scratch.clear();
    scratch.reserve(5 * (row.text + static_cast<std::size_t>(row.fields)) + 8);
    const Cell_fields start(row);
    Cell_fields fields = start;
    return read_rule_fields(fields, start, line, layout, rule, name, cells, scratch, why);
}

}  // namespace fails_bench
