#include "csv/decimal_mark.h"

#include <string>
#include <vector>

#include "text/line_frame.h"

namespace fails_bench {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// What a score cell says of the decimal mark: ',' or '.' between digits, or nothing.
// Three digits after the mark, and no more than three before, could as well be a group of
// thousands ('1,500'): such a cell alone decides nothing.
struct Decimal_evidence {
    char mark = 0;
    bool certain = false;
};

Decimal_evidence decimal_evidence(std::string_view cell)
{
    cell = trim_blanks(cell);
    while (!cell.empty() && (cell.back() == '%' || cell.back() == ' ')) {
        cell.remove_suffix(1);
    }
    if (!cell.empty() && (cell.front() == '+' || cell.front() == '-')) {
        cell.remove_prefix(1);
    }
    const std::size_t comma = cell.find(',');
    const std::size_t point = cell.find('.');
    if ((comma == std::string_view::npos) == (point == std::string_view::npos)) {
        return {};
    }
    const std::size_t at = comma != std::string_view::npos ? comma : point;
    std::size_t before = 0;
    while (before < at && is_digit(cell[at - 1 - before])) {
        ++before;
    }
    std::size_t after = 0;
    while (at + 1 + after < cell.size() && is_digit(cell[at + 1 + after])) {
        ++after;
    }
    if (before != at || (before == 0 && after == 0)) {
        return {};
    }
    return Decimal_evidence{cell[at], after != 3 || before == 0 || before > 3};
}

// A cell seen to say something of the mark.
struct Seen {
    std::size_t line = 0;  // 0: none seen
    std::size_t column = 0;
    std::string cell;
};

// The first cell that settles each mark, and the first that only hints at one.
struct Marks_seen {
    Seen comma;
    Seen point;
    Seen hint;
    char hinted = 0;
};

// Notes what the score cells of one line say of the mark.
void look_at_line(const std::vector<std::string>& cells, std::size_t count, std::size_t number,
                  const Csv_layout& layout, Marks_seen& seen)
{
    for (std::size_t i = 0; i < count && i < layout.roles.size(); ++i) {
        if (!is_score_role(layout.roles[i])) {
            continue;
        }
        const Decimal_evidence e = decimal_evidence(cells[i]);
        if (e.mark == 0) {
            continue;
        }
        Seen& slot = !e.certain ? seen.hint : e.mark == ',' ? seen.comma : seen.point;
        if (slot.line == 0) {
            slot = Seen{number, i, cells[i]};
            if (!e.certain) {
                seen.hinted = e.mark;
            }
        }
    }
}

std::string where(const Csv_layout& layout, const Seen& s)
{
    return "line " + std::to_string(s.line) + ", column " +
           quoted(trim_blanks(layout.headers[s.column])) + ": " + quoted(trim_blanks(s.cell));
}

}  // namespace

bool decimal_comma_in(std::string_view text, std::size_t first_row, const Csv_layout& layout)
{
    const char separator = layout.separator;
    Marks_seen seen;
    // Kept from line to line: a class's first part may hold thousands.
    std::vector<std::string> cells;
    std::string scratch;
    std::string_view rest = text;
    std::size_t number = 0;
    while (!rest.empty() && (seen.comma.line == 0 || seen.point.line == 0)) {
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
            break;  // an unfinished line tells nothing certain
        }
        const std::string_view line = without_cr(rest.substr(0, lf));
        rest.remove_prefix(lf + 1);
        if (++number < first_row) {
            continue;
        }
        look_at_line(cells, csv_fields_into(line, separator, cells, scratch), number, layout, seen);
    }
    const Seen& comma = seen.comma;
    const Seen& point = seen.point;
    if (comma.line != 0 && point.line != 0) {
        const Seen& later = comma.line > point.line ? comma : point;
        throw Class_file_error(later.line, later.cell,
                               "the score cells could be read either way: " + where(layout, point) +
                                   " has a decimal point, " + where(layout, comma) +
                                   " a decimal comma",
                               Remedy::decimal_mark);
    }
    // A hint that agrees with the separator's own convention is taken as it.
    const char usual = separator == ';' ? ',' : '.';
    if (comma.line == 0 && point.line == 0 && seen.hinted != 0 && seen.hinted != usual) {
        throw Class_file_error(seen.hint.line, seen.hint.cell,
                               where(layout, seen.hint) + " could be read either way: a decimal " +
                                   (seen.hinted == ',' ? "comma" : "point") +
                                   ", or a group of thousands; no other score says which",
                               Remedy::decimal_mark);
    }
    return comma.line != 0 || (point.line == 0 && separator == ';');
}

}  // namespace fails_bench
