/*
 * Decides whether a class's scores are written with a decimal comma or a decimal point by looking
 * at the score cells themselves. Each cell in a score column is weighed on its own as certain, a
 * hint or no evidence, and the scan keeps the first cell of each sort with its place, so that an
 * error can quote it. Certain cells outrank hints, hints are checked against the separator's
 * convention, and with no evidence the separator decides. Contradictory or ambiguous evidence
 * throws Class_file_error.
 */
#include "decimal_mark.h"

#include <string>
#include <vector>

#include "line_frame.h"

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
    // Stays 0 when the cell says nothing; certain has no meaning then.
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
    // True when neither mark occurs or both do, so '85' and '1,234.5' give no evidence.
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
    // The digits before the mark must reach back to the cell's start, so 'v1.5' is no evidence;
    // neither is a mark with no digit on either side.
    if (before != at || (before == 0 && after == 0)) {
        return {};
    }
    // '1,50' (two digits after), ',500' (none before) and '1500,250' (four before) are certain;
    // '1,500' is only a hint.
    return Decimal_evidence{cell[at], after != 3 || before == 0 || before > 3};
}

}  // namespace

bool decimal_comma_in(std::string_view text, std::size_t first_row, const Csv_layout& layout)
{
    const char separator = layout.separator;
    // The first cell that settles each mark, and the first that only hints at one.
    struct Seen {
        // Lines count from 1, so 0 means that no such cell has been found.
        std::size_t line = 0;
        std::size_t column = 0;
        std::string cell;
    };
    Seen comma;
    Seen point;
    Seen hint;
    char hinted = 0;
    std::string_view rest = text;
    std::size_t number = 0;
    while (!rest.empty() && (comma.line == 0 || point.line == 0)) {
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
            break;  // an unfinished line tells nothing certain
        }
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf + 1);
        // Skipped lines are counted too, which keeps the line numbers in errors those of the text.
        if (++number < first_row) {
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string> cells = csv_fields(line, separator);
        for (std::size_t i = 0; i < cells.size() && i < layout.roles.size(); ++i) {
            if (!is_score_role(layout.roles[i])) {
                continue;
            }
            const Decimal_evidence e = decimal_evidence(cells[i]);
            // A null slot means this sort of evidence is already held, so the earliest cell stays
            // the one quoted.
            Seen* const slot = !e.certain      ? (hinted == 0 ? &hint : nullptr)
                               : e.mark == ',' ? (comma.line == 0 ? &comma : nullptr)
                                               : (point.line == 0 ? &point : nullptr);
            if (e.mark != 0 && slot != nullptr) {
                *slot = Seen{number, i, cells[i]};
                if (!e.certain) {
                    hinted = e.mark;
                }
            }
        }
    }
    const auto where = [&layout](const Seen& s) {
        return "line " + std::to_string(s.line) + ", column " +
               quoted(trim_blanks(layout.headers[s.column])) + ": " + quoted(trim_blanks(s.cell));
    };
    if (comma.line != 0 && point.line != 0) {
        // The error goes to the line where the contradiction appears; when both marks are on one
        // line, the point's cell is taken.
        const Seen& later = comma.line > point.line ? comma : point;
        throw Class_file_error(later.line, later.cell,
                               "the score cells could be read either way: " + where(point) +
                                   " has a decimal point, " + where(comma) +
                                   " a decimal comma (--decimal-comma or --decimal-point "
                                   "says which)");
    }
    // A hint that agrees with the separator's own convention is taken as it.
    const char usual = separator == ';' ? ',' : '.';
    // With ';' between cells, a lone '1,500' passes as a decimal comma but '1.500' is refused;
    // with any other separator it is the reverse.
    if (comma.line == 0 && point.line == 0 && hinted != 0 && hinted != usual) {
        throw Class_file_error(hint.line, hint.cell,
                               where(hint) + " could be read either way: a decimal " +
                                   (hinted == ',' ? "comma" : "point") +
                                   ", or a group of thousands; no other score says which "
                                   "(--decimal-comma or --decimal-point says which)");
    }
    // A certain point gives false even when the separator is ';'.
    return comma.line != 0 || (point.line == 0 && separator == ';');
}

}  // namespace fails_bench
