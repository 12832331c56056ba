// styles: what the number format of each cell format of an .xlsx workbook shows a number
// as (a percentage, a date, a time), section by section, as its styles part says; and a
// date's serial number as the date it stands for.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_STYLES_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_STYLES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/zip.h"

namespace fails_bench {

// What a section of a number format shows a number as.
enum class Shown_as : unsigned char { number, percent, date, time, date_time };

// A section's condition ([>100]), or none.
enum class Format_test : unsigned char {
    none,
    less,
    less_equal,
    greater,
    greater_equal,
    equal,
    not_equal
};

struct Format_section {
    Shown_as shown = Shown_as::number;
    Format_test test = Format_test::none;
    double bound = 0;
};

// A number format: its sections for numbers (the fourth, for text, is left out).
struct Number_format {
    std::vector<Format_section> sections;
};

// The styles: each cell format (a cell's s attribute) as the index of its number format.
struct Xlsx_styles {
    std::vector<Number_format> formats;
    std::vector<std::uint32_t> cell_formats;
};

// Reads the styles part of archive. Throws Class_file_error when the part holds more
// formats than any workbook has, or cannot be read.
void read_xlsx_styles(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                      Xlsx_styles& styles);

// Reads an .xlsx number format code: a '%' that is no literal (quoted, escaped, or a spacing
// or fill character) nor within brackets makes its section a percentage; d, m, y, h or s so
// placed (or an elapsed [h], [m], [s]) a date or a time.
Number_format read_number_format(std::string_view code);

// What format shows value as: the section that applies to it, as Excel chooses it (by sign,
// or by the sections' conditions).
Shown_as shown_as(const Number_format& format, double value);

// The date and time a serial number stands for, in the 1900 date system or the 1904 one:
// "2024-05-07", "12:30:00" or "2024-05-07T12:30:00" as shown says; empty when serial is no
// number or lies outside the years 1900 to 9999.
std::string serial_date_text(std::string_view serial, bool date1904, Shown_as shown);

}  // namespace fails_bench

#endif
