#include "csv/header.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "csv/decimal_mark.h"
#include "csv/roles.h"
#include "csv/titles.h"
#include "exact/number.h"
#include "fails_bench/rule.h"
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
std::vector<std::string> sniff_header(std::string_view text, char& separator, const Rule* rule)
{
    if (separator != 0) {
        return header_fields(text, separator);
    }
    std::vector<std::string> fields;
    std::size_t best = 0;
    for (const char candidate : {',', ';', '\t'}) {
        std::vector<std::string> f = header_fields(text, candidate);
        const std::size_t known = known_columns(f, rule);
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
    bool empty = false;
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
            // The decimal mark is not known yet: '12,5' is a number here as '12.5' is.
            std::string number(cell);
            if (number.find('.') == std::string::npos &&
                std::count(number.begin(), number.end(), ',') == 1) {
                number[number.find(',')] = '.';
            }
            if (number.empty()) {
                // Maxima stated for some columns only: the label still says what the row is.
                empty = true;
                continue;
            }
            if (parse_score(number.data(), number.data() + number.size(), x) != Number_parse::ok) {
                return false;
            }
            numbers = true;
            all_hundred = all_hundred && x == 100;
        }
    }
    return labelled ? numbers || empty : numbers && !named && all_hundred && !empty;
}

// Where a header was found among the first lines, and how it is split.
struct Header_found {
    bool found = false;
    std::size_t at = 0;  // its index among the lines
    char separator = 0;
    std::vector<std::string> fields;
    char sep_line = 0;  // the separator an Excel 'sep=' first line names, if there is one
    // The first line that is neither blank nor a 'sep=' line, for a class told to be CSV.
    bool filled = false;
    std::size_t first_filled = 0;
    std::string_view first_filled_text;
};

// Among the first lines, a title that happens to read as a plain student's line does not end
// the search for the header; below them, such a line does, so that a plain class is told
// after a few of its lines and a long one costs no more.
constexpr std::size_t kHeaderSearch = 10;

// The first line of rest, without its LF or CR, which rest then starts after.
std::string_view next_line(std::string_view& rest)
{
    const std::size_t lf = rest.find('\n');
    const std::string_view line = without_cr(rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    return line;
}

// Whether a line reads as a plain class's student: a name and at least three scores.
bool is_plain_student(std::string_view line, std::size_t number)
{
    Class_line fields{};
    Homework hw;
    try {
        return parse_class_line(line, number, false, fields, hw);
    } catch (const Class_file_error&) {
        return false;
    }
}

// Refuses a class whose 'sep=' first line, read with separator, cannot apply: no line under
// it names the columns at the separator it says, or at the one told.
[[noreturn]] void refuse_sep_line(std::string_view line, char said, const Csv_dialect& dialect)
{
    const std::string fields = "the fields are separated by " + separator_name(said);
    if (dialect.separator.value == 0) {
        throw Class_file_error(1, std::string(line),
                               "the first line, " + quoted(trim_blanks(line)) + ", says " + fields +
                                   ", but no line under it names the columns so",
                               Remedy::separator);
    }
    throw Class_file_error(1, std::string(line),
                           "the first line, " + quoted(trim_blanks(line)) + ", says " + fields +
                               ", and no line names the columns at the separator given, " +
                               separator_name(dialect.separator.value),
                           Remedy::none, Setting::separator);
}

// Takes the input's first line as Excel's 'sep=' line, if it is one that the input does
// not overrule: its separator is the class's, unless the caller gives another.
bool took_sep_line(std::string_view line, const Csv_dialect& dialect, Header_found& h)
{
    char said = 0;
    if (dialect.separator.by == Told_by::input || !read_sep_line(line, said)) {
        return false;
    }
    h.sep_line = said;
    h.separator = dialect.separator.value == 0 ? said : h.separator;
    return true;
}

// Looks for the header: the first line that names two known columns, after any number of
// blank lines, a 'sep=' line, or titles, within text, the input's first part, which bounds
// the cost. plain is set where the lines say the class is plain.
Header_found find_header(std::string_view text, const Csv_dialect& dialect, const Rule* rule,
                         bool& plain)
{
    const bool insist = dialect.input.value == Input_kind::csv;
    Header_found h;
    h.separator = dialect.separator.value;
    std::size_t i = 0;
    for (std::string_view rest = text; !rest.empty(); ++i) {
        const std::string_view line = without_mark(next_line(rest), i == 0);
        if (!line_fits(line.size())) {
            // A first line too long for a header is a plain line's to refuse.
            plain = !insist && i == 0;
            if (!plain) {
                throw line_too_long(i + 1);
            }
            return h;
        }
        if ((i == 0 && took_sep_line(line, dialect, h)) || is_empty_row(line, 0)) {
            continue;
        }
        if (!h.filled) {
            h = Header_found{false, 0, h.separator, {}, h.sep_line, true, i, line};
        }
        // A comment line of the plain format is never a header.
        if (!insist && line.front() == '#') {
            plain = true;
            return h;
        }
        char separator = h.separator;
        std::vector<std::string> fields = sniff_header(line, separator, rule);
        if (known_columns(fields, rule) >= 2) {
            h.found = true;
            h.at = i;
            h.separator = separator;
            h.fields = std::move(fields);
            return h;
        }
        if (!insist && i >= kHeaderSearch && h.sep_line == 0 && is_plain_student(line, i + 1)) {
            break;
        }
    }
    if (h.sep_line != 0 && (dialect.separator.value == 0 || h.sep_line != h.separator)) {
        refuse_sep_line(text.substr(0, text.find('\n')), h.sep_line, dialect);
    }
    plain = !insist;
    return h;
}

// Told the class is CSV, its first line that is not blank is the header, which then says
// what it lacks; a class of no line but blank ones has none.
Header_found insisted_header(Header_found h)
{
    if (!h.filled) {
        throw Class_file_error(0, "", "no header line names the columns: the class is empty");
    }
    h.at = h.first_filled;
    const std::string_view line = h.first_filled_text;
    h.fields = h.separator == 0 ? sniff_header(line, h.separator, nullptr)
                                : header_fields(line, h.separator);
    return h;
}

// Notes the lines above the header that were more than blank or a 'sep=' line that
// applied: a few of them one by one, then how many more, so that a long title costs little.
void note_lines_above(const std::vector<std::string_view>& lines, const Header_found& h,
                      Csv_start& start)
{
    constexpr std::size_t kNamed = 5;
    std::size_t noted = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < h.at; ++i) {
        if (i == 0 && h.sep_line != 0) {
            if (h.sep_line != h.separator) {
                start.notes.emplace_back(1, quoted(lines[0]) +
                                                " is left out: the separator given, " +
                                                separator_name(h.separator) + ", overrules it");
            }
            continue;
        }
        if (is_empty_row(lines[i], 0)) {
            continue;
        }
        if (++noted <= kNamed) {
            start.notes.emplace_back(i + 1, quoted(lines[i]) + " is above the header: left out");
        }
        last = i;
    }
    if (noted > kNamed) {
        start.notes.emplace_back(
            last + 1, std::to_string(noted - kNamed) + " more lines above the header are left out");
    }
}

// Whether two maxima as typed are the same number.
bool same_maximum(std::string_view a, std::string_view b)
{
    double x = 0;
    double y = 0;
    return parse_number(a.data(), a.data() + a.size(), x) == Number_parse::ok &&
           parse_number(b.data(), b.data() + b.size(), y) == Number_parse::ok && x == y;
}

// The maxima the header states for a rule's columns, and the maximum columns beside them.
void stated_maxima(Csv_layout& layout, const std::vector<std::string>& stated, std::size_t line)
{
    layout.maxima.assign(layout.roles.size(), Column_maximum{});
    for (std::size_t i = 0; i < stated.size(); ++i) {
        if (!stated[i].empty()) {
            layout.maxima[i] = Column_maximum{stated[i], 0, Maximum_source::header, line, 0};
        }
    }
    for (std::size_t i = 0; i < layout.maximum_of.size(); ++i) {
        if (layout.roles[i] == Column_role::maximum) {
            layout.maxima[layout.maximum_of[i]] =
                Column_maximum{"", 0, Maximum_source::maximum_column, 0, i};
        }
    }
}

// Gives each of a rule's columns its maximum: the rule's 'out of', or what the gradebook
// states, read in the layout's decimal mark, or 100; refuses one that is not a number above 0.
void settle_maxima(Csv_layout& layout, const Rule& rule)
{
    for (std::size_t i = 0; i < layout.roles.size(); ++i) {
        if (layout.roles[i] != Column_role::component) {
            continue;
        }
        Column_maximum& m = layout.maxima[i];
        const Rule_component& component = rule.components[layout.component_of[i]];
        if (!component.out_of.empty()) {
            m = Column_maximum{component.out_of, 0, Maximum_source::rule, 0, 0};
        }
        if (m.source == Maximum_source::maximum_column) {
            continue;
        }
        std::string text(trim_blanks(m.text));
        if (layout.decimal_comma && m.source != Maximum_source::rule) {
            std::replace(text.begin(), text.end(), ',', '.');
        }
        double x = 0;
        if (parse_number(text.data(), text.data() + text.size(), x) != Number_parse::ok ||
            !(x > 0)) {
            throw Class_file_error(m.line, m.text,
                                   "column " + quoted(trim_blanks(layout.headers[i])) +
                                       " is out of " + quoted(m.text) +
                                       ", which is not a number of points above 0");
        }
        m.text = std::move(text);
        m.value = x;
    }
}

// Checks a points row's maxima: a score column out of another number than 100, or one the
// row marks as computed, is refused. row is its line.
void check_points(const std::vector<std::string>& cells, Csv_layout& layout, std::size_t row)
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
        if (!layout.maxima.empty()) {
            Column_maximum& m = layout.maxima[i];
            if (m.source == Maximum_source::header && !same_maximum(m.text, cell)) {
                throw Class_file_error(row, std::string(cell),
                                       "column " + quoted(trim_blanks(layout.headers[i])) +
                                           " is out of " + quoted(m.text) +
                                           " points as its header says, and out of " +
                                           quoted(cell) + " as this points row says");
            }
            m = Column_maximum{std::string(cell), 0, Maximum_source::points_row, row, 0};
        } else if (!is_hundred(cell)) {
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
    Csv_layout& layout = start.layout;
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
    if (layout.maximum_of.empty() || !layout.maxima.empty()) {
        return;  // a rule takes each row's maximum as it comes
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
    bool plain = false;
    Header_found h = find_header(text, dialect, options.rule.get(), plain);
    if (plain) {
        return false;
    }
    if (!h.found) {
        h = insisted_header(std::move(h));
    }
    // The lines down to the points rows that may stand under the header.
    const std::vector<std::string_view> lines = first_lines(text, h.at + 3);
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
    if (options.rule != nullptr) {
        layout.component_of = std::move(choice.component_of);
        layout.series = std::move(choice.series);
        stated_maxima(layout, choice.stated, header_line);
    }
    note_lines_above(lines, h, start);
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
    if (options.rule != nullptr) {
        settle_maxima(layout, *options.rule);
    }
    out = std::move(start);
    return true;
}

}  // namespace fails_bench
