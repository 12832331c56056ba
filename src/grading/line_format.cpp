#include "grading/line_format.h"

#include "csv/row.h"

namespace fails_bench {

namespace {

Line_kind read_plain(const Line_format& /*format*/, std::string_view text, std::size_t line,
                     Class_line& fields, Line_scratch& scratch)
{
    // The reader in front has already dropped a byte-order mark at the start: one more
    // there is part of the first name, as parse_class reads it.
    return parse_class_line(text, line, false, fields, scratch.homework) ? Line_kind::student
                                                                         : Line_kind::none;
}

Line_kind read_csv(const Line_format& format, std::string_view text, std::size_t line,
                   Class_line& fields, Line_scratch& scratch)
{
    switch (parse_csv_line(text, line, format.start.layout, fields, scratch.homework, scratch.text,
                           &scratch.why)) {
        case Csv_row::student:
            return Line_kind::student;
        case Csv_row::left_out:
            return Line_kind::left_out;
        case Csv_row::none:
            break;
    }
    return Line_kind::none;
}

}  // namespace

Line_format choose_format(std::string_view text, const Grading_options& options,
                          const Csv_dialect& dialect)
{
    Line_format format;
    format.incomplete = options.incomplete;
    format.read = read_plain;
    if (dialect.input.value != Input_kind::plain &&
        choose_layout(text, options, dialect, format.start)) {
        format.csv = true;
        format.read = read_csv;
        format.first_row = format.start.first_row;
    }
    return format;
}

}  // namespace fails_bench
