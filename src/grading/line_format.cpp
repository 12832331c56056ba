/*
 * Tells from the start of a class's input whether its lines are CSV or plain, then reads each line
 * or workbook row accordingly. choose_format comes first and settles everything in a Line_format:
 * the reader function, the CSV layout or, under a rule, the component each plain field feeds. The
 * readers take it as const and leave what they find in the caller's fields and Line_scratch, which
 * the next read overwrites.
 */
#include "grading/line_format.h"

#include <string>

#include "csv/row.h"
#include "fails_bench/printable.h"
#include "text/ascii_case.h"

namespace fails_bench {

namespace {

// The format goes unused: the parameter is there so that the function fits Read_line. The result
// is student or none, never left_out.
Line_kind read_plain(const Line_format& /*format*/, std::string_view text, std::size_t line,
                     Class_line& fields, Line_scratch& scratch)
{
    // The reader in front has already dropped a byte-order mark at the start: one more
    // there is part of the first name, as parse_class reads it.
    return parse_class_line(text, line, false, fields, scratch.homework) ? Line_kind::student
                                                                         : Line_kind::none;
}

// What a CSV row read is, as the grading tells lines apart.
Line_kind kind_of(Csv_row row)
{
    switch (row) {
        case Csv_row::student:
            return Line_kind::student;
        case Csv_row::left_out:
            return Line_kind::left_out;
        case Csv_row::none:
            break;
    }
    return Line_kind::none;
}

Line_kind read_csv(const Line_format& format, std::string_view text, std::size_t line,
                   Class_line& fields, Line_scratch& scratch)
{
    return kind_of(parse_csv_line(text, line, format.start.layout, fields, scratch.homework,
                                  scratch.text, &scratch.why));
}

// Takes the plain format's fields to the rule's components of the same names; refuses a
// rule with any other, which the plain format has no column for.
void take_plain_fields(const Rule& rule, Line_format& format)
{
    // The order here is that of the slots in plain_components, which read_rule_line reads by
    // index. A rule of homework, then final, gives {kNoComponent, 1, 0}.
    constexpr const char* kFields[] = {"midterm", "final", "homework"};
    std::string others;
    for (std::size_t k = 0; k < rule.components.size(); ++k) {
        const std::string& name = rule.components[k].name;
        bool found = false;
        for (std::size_t f = 0; f < 3; ++f) {
            if (equals_ignoring_case(name, kFields[f])) {
                format.plain_components[f] = k;
                found = true;
            }
        }
        if (!found) {
            // Names are gathered rather than refused one by one, so that a single error lists them
            // all.
            others += (others.empty() ? "" : ", ") + quoted(name);
        }
    }
    if (!others.empty()) {
        throw Class_file_error(
            1, "",
            "the class is in the plain format, whose lines hold a midterm, a final and "
            "homework, and no column for the rule's " +
                others,
            Remedy::none, Setting::rule);
    }
}

}  // namespace

Line_kind read_rule_line(const Line_format& format, const Rule& rule, std::string_view text,
                         std::size_t line, std::string_view& name, Line_scratch& scratch)
{
    Rule_cells& cells = scratch.cells;
    if (format.csv) {
        return kind_of(parse_rule_line(text, line, format.start.layout, rule, name, cells,
                                       scratch.text, &scratch.why));
    }
    Class_line fields{};
    if (!parse_class_line(text, line, false, fields, scratch.homework)) {
        return Line_kind::none;
    }
    name = fields.name;
    // The lists are reused between students: resize keeps the scores already in them, so without
    // the clearing below one student's scores would run on into the next one's.
    cells.components.resize(rule.components.size());
    for (std::vector<Rule_cell>& scores : cells.components) {
        scores.clear();
    }
    // These indices were set from the rule given to choose_format, so rule must be that same one.
    // The checks below matter because kNoComponent, the largest size_t, would index far outside
    // the vector.
    const std::size_t* const k = format.plain_components;
    if (k[0] != kNoComponent) {
        cells.components[k[0]].push_back(
            Rule_cell{fields.midterm, fields.midterm_text, 100, "100"});
    }
    if (k[1] != kNoComponent) {
        cells.components[k[1]].push_back(Rule_cell{fields.final, fields.final_text, 100, "100"});
    }
    if (k[2] != kNoComponent) {
        // Homework scores all go to one component, a cell apiece: three scores make three cells,
        // and none leaves the list empty.
        for (const Typed_score& s : scratch.homework.scores) {
            cells.components[k[2]].push_back(Rule_cell{s.value, s.text, 100, "100"});
        }
    }
    return Line_kind::student;
}

Line_kind read_cell_row(const Line_format& format, const Rule* rule, const Cell_row& row,
                        std::size_t line, Class_line& fields, Line_scratch& scratch)
{
    if (!format.csv) {
        scratch.row_text.clear();
        append_csv_row(scratch.row_text, row);
        // Read_line takes a line without its LF, so the one ending the written row is cut: 20
        // bytes give a view of 19. The view lasts until the next call clears row_text.
        const std::string_view text(scratch.row_text.data(), scratch.row_text.size() - 1);
        return rule != nullptr ? read_rule_line(format, *rule, text, line, fields.name, scratch)
                               : format.read(format, text, line, fields, scratch);
    }
    const Csv_layout& layout = format.start.layout;
    if (rule != nullptr) {
        return kind_of(parse_rule_cells(row, line, layout, *rule, fields.name, scratch.cells,
                                        scratch.text, &scratch.why));
    }
    return kind_of(
        parse_cell_row(row, line, layout, fields, scratch.homework, scratch.text, &scratch.why));
}

Line_format choose_format(std::string_view text, const Grading_options& options,
                          const Csv_dialect& dialect)
{
    Line_format format;
    format.incomplete = options.incomplete;
    format.read = read_plain;
    // The test for plain comes first, so that choose_layout is not even tried on input declared
    // plain.
    if (dialect.input.value != Input_kind::plain &&
        choose_layout(text, options, dialect, format.start)) {
        format.csv = true;
        format.read = read_csv;
        format.first_row = format.start.first_row;
    } else if (options.rule != nullptr) {
        // Reached only for the plain format, so a CSV class may have components of other names.
        take_plain_fields(*options.rule, format);
    }
    return format;
}

}  // namespace fails_bench
