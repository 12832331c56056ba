#include "csv/header.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "csv/decimal_mark.h"
#include "csv/roles.h"
#include "csv/titles.h"
#include "exact/number.h"
#include "lines/plain_format.h"
#include "text/ascii_case.h"
#include "text/line_frame.h"

namespace fails_bench {

namespace {

// The header's fields at separator, or nothing where its quotes are not well formed.
std::vector<std::string> header_fields(std::string_view text, char separator)
{
    return csv_fields(text, separator);
}

// The fields of a header line at the separator given, or at the one that makes the most
// columns known; separator is then set to that one.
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

// Excel's first line 'sep=;', which says the separator.
bool read_sep_line(std::string_view text, char& separator)
{
    text = trim_blanks(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    if (text.size() < 5 || lowered(text.substr(0, 4)) != "sep=") {
        return false;
    }
    const std::string_view rest = text.substr(4);
    if (rest == "\\t" || rest == "\t" || rest.size() == 1) {
        separator = rest.size() == 1 ? rest.front() : '\t';
        return true;
    }
    return false;
}

// The whole lines of text, up to most of them, each without its LF or CR.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t most)
{
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < most) {
        const std::size_t lf = text.find('\n');
        lines.push_back(without_cr(text.substr(0, lf)));
        if (lf == std::string_view::npos) {
            break;
        }
        text.remove_prefix(lf + 1);
    }
    return lines;
}

bool is_points_label(std::string_view cell)
{
    const std::string word = lowered(trim_blanks(cell));
    const auto labels = {"points possible", "points",         "possible points", "max points",
                         "maximum",         "maximum points", "out of"};
    return std::any_of(labels.begin(), labels.end(),
                       [&word](const char* label) { return word == label; });
}

// A platform's points row, right under the header: labelled as one ('Points Possible'),
// with numbers, or '(read only)' under the computed columns, in the score columns; or with
// no name and 100 in every score column, as a student's row never is.
bool is_points_row(const std::vector<std::string>& cells, const Csv_layout& layout)
{
    if (cells.size() != layout.roles.size()) {
        return false;
    }
    bool labelled = false;
    bool named = false;
    bool all_hundred = true;
    bool numbers = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view cell = trim_blanks(cells[i]);
        const Column_role r = layout.roles[i];
        if (is_points_label(cell)) {
            labelled = true;
        } else if (r == Column_role::name || r == Column_role::first_name ||
                   r == Column_role::last_name) {
            named = named || !cell.empty();
        } else if (is_score_role(r)) {
            double x = 0;
            if (lowered(cell) == "(read only)") {
                continue;
            }
            if (cell.empty() ||
                parse_score(cell.data(), cell.data() + cell.size(), x) != Number_parse::ok) {
                return false;
            }
            numbers = true;
            all_hundred = all_hundred && x == 100;
        }
    }
    return numbers && (labelled || (!named && all_hundred));
}

// Where a header was found among the first lines, and how it is split.
struct Header_found {
    bool found = false;
    std::size_t at = 0;  // its index among the lines
    char separator = 0;
    std::vector<std::string> fields;
};

// A header stands among the first few lines, or there is none: a plain class's student
// never names two columns.
constexpr std::size_t kHeaderSearch = 10;

// Looks for the header: the first line that names two known columns, after blank lines,
// a 'sep=' line, or a title. plain is set where the lines say the class is plain.
Header_found find_header(const std::vector<std::string_view>& lines, const Csv_dialect& dialect,
                         bool& plain)
{
    const bool insist = dialect.input.value == Input_kind::csv;
    Header_found h;
    h.separator = dialect.separator.value;
    for (std::size_t i = 0; i < lines.size() && i < kHeaderSearch; ++i) {
        const std::string_view line = without_mark(lines[i], i == 0);
        if (!line_fits(line.size())) {
            plain = !insist && i == 0;
            if (plain) {
                return h;
            }
            throw line_too_long(i + 1);
        }
        if ((i == 0 && dialect.separator.value == 0 && read_sep_line(line, h.separator)) ||
            is_empty_row(line, 0)) {
            continue;
        }
        // A comment line of the plain format is never a header.
        if (!insist && line.front() == '#') {
            plain = true;
            return h;
        }
        char separator = h.separator;
        std::vector<std::string> fields = sniff_header(line, separator);
        if (known_columns(fields) >= 2) {
            h = Header_found{true, i, separator, std::move(fields)};
            return h;
        }
    }
    plain = !insist;
    return h;
}

// Told the class is CSV, its first line that is not blank is the header, which then says
// what it lacks.
Header_found insisted_header(const std::vector<std::string_view>& lines, Header_found h)
{
    std::size_t first = 0;
    while (first < lines.size() && is_empty_row(lines[first], 0)) {
        ++first;
    }
    h.at = first < lines.size() ? first : 0;
    const std::string_view line =
        lines.empty() ? std::string_view() : without_mark(lines[h.at], h.at == 0);
    h.fields =
        h.separator == 0 ? sniff_header(line, h.separator) : header_fields(line, h.separator);
    return h;
}

// Notes the lines above the header that were more than blank or a 'sep=' line.
void note_lines_above(const std::vector<std::string_view>& lines, std::size_t at,
                      const Csv_dialect& dialect, Csv_start& start)
{
    for (std::size_t i = 0; i < at; ++i) {
        const bool sep_line = i == 0 && dialect.separator.value == 0 && lines[i].size() < 8 &&
                              lowered(trim_blanks(lines[i])).rfind("sep=", 0) == 0;
        if (!is_empty_row(lines[i], 0) && !sep_line) {
            start.notes.emplace_back(i + 1, quoted(lines[i]) + " is above the header: left out");
        }
    }
}

// Checks a points row's maxima: a score column out of another number than 100, or one the
// row marks as computed, is refused. row is its line.
void check_points(const std::vector<std::string>& cells, const Csv_layout& layout, std::size_t row)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view cell = trim_blanks(cells[i]);
        if (!is_score_role(layout.roles[i]) || cell.empty()) {
            continue;
        }
        if (lowered(cell) == "(read only)") {
            throw Class_file_error(row, std::string(cell),
                                   "column " + quoted(trim_blanks(layout.headers[i])) +
                                       " is marked (read only) in the points row: it is "
                                       "computed, not a score",
                                   Remedy::score_columns);
        }
        if (!is_hundred(cell)) {
            refuse_maximum(row, cell, layout.headers[i], layout.roles[i], cell,
                           "as this points row says");
        }
    }
}

// Canvas's row of posting policies, above its points row: no name, and 'Manual Posting'
// under each assignment whose grades are posted by hand.
bool is_posting_row(const std::vector<std::string>& cells, const Csv_layout& layout)
{
    if (cells.size() != layout.roles.size()) {
        return false;
    }
    bool posting = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view cell = trim_blanks(cells[i]);
        if (cell.empty()) {
            continue;
        }
        if (lowered(cell).rfind("manual posting", 0) != 0) {
            return false;
        }
        posting = true;
    }
    return posting;
}

// Reads the points rows right under the header, the at-th line, and a posting row among
// them, noting each; returns the index of the first line after them.
std::size_t read_points_rows(const std::vector<std::string_view>& lines, std::size_t at,
                             Csv_start& start)
{
    const Csv_layout& layout = start.layout;
    std::size_t row = at + 1;
    while (row < lines.size() && row <= at + 2) {
        const std::vector<std::string> cells = csv_fields(lines[row], layout.separator);
        if (is_posting_row(cells, layout)) {
            start.notes.emplace_back(
                row + 1, "'Manual Posting' is a row of posting policies, not a student: left out");
            ++row;
            continue;
        }
        if (!is_points_row(cells, layout)) {
            break;
        }
        check_points(cells, layout, row + 1);
        const auto label = std::find_if(cells.begin(), cells.end(), is_points_label);
        start.notes.emplace_back(
            row + 1, (label == cells.end() ? std::string("a row with no name and 100 in every "
                                                         "score column ")
                                           : quoted(trim_blanks(*label)) + " ") +
                         "is a points row, not a student: left out");
        ++row;
    }
    return row;
}

// Checks the maximum columns of the first students' rows, from the index-th line on, so that
// a class out of another maximum than 100 is refused once, not on every line.
void check_maximum_cells(const std::vector<std::string_view>& lines, std::size_t from,
                         const Csv_layout& layout)
{
    if (layout.maximum_of.empty()) {
        return;
    }
    for (std::size_t row = from; row < lines.size(); ++row) {
        const std::vector<std::string> cells = csv_fields(lines[row], layout.separator);
        if (cells.size() != layout.roles.size()) {
            continue;
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string_view cell = trim_blanks(cells[i]);
            if (layout.roles[i] == Column_role::maximum && !cell.empty() && !is_hundred(cell)) {
                const std::size_t of = layout.maximum_of[i];
                refuse_maximum(row + 1, cell, layout.headers[of], layout.roles[of], cell,
                               "as column " + quoted(trim_blanks(layout.headers[i])) + " says");
            }
        }
    }
}

}  // namespace

bool choose_layout(std::string_view text, const Grading_options& options,
                   const Csv_dialect& dialect, Csv_start& out)
{
    const std::vector<std::string_view> lines = first_lines(text, kHeaderSearch + 1);
    bool plain = false;
    Header_found h = find_header(lines, dialect, plain);
    if (plain) {
        return false;
    }
    if (!h.found) {
        h = insisted_header(lines, std::move(h));
    }
    const std::size_t header_line = h.at + 1;
    const std::string_view header_text = lines.empty() ? std::string_view() : lines[h.at];

    Csv_start start;
    Csv_layout& layout = start.layout;
    layout.separator = h.separator;
    layout.missing = options.missing;
    layout.incomplete = options.incomplete;
    layout.headers = h.fields;
    Choice choice = choose_roles(h.fields, options, h.separator, header_line, header_text);
    layout.roles = std::move(choice.roles);
    layout.maximum_of = std::move(choice.maximum_of);
    note_lines_above(lines, h.at, dialect, start);
    for (std::string& note : choice.notes) {
        start.notes.emplace_back(header_line, std::move(note));
    }
    start.first_row = read_points_rows(lines, h.at, start) + 1;
    check_maximum_cells(lines, start.first_row - 1, layout);

    // The decimal mark, as told or as the score cells say.
    const Decimal_mark mark = dialect.decimal.value;
    layout.decimal_comma =
        mark == Decimal_mark::comma ||
        (mark != Decimal_mark::point && decimal_comma_in(text, start.first_row, layout));
    out = std::move(start);
    return true;
}

}  // namespace fails_bench
