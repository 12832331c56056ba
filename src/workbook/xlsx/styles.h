// styles: which cell formats of an .xlsx workbook show their number as a percentage,
// as its styles part says.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_STYLES_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_STYLES_H

#include <string>
#include <string_view>
#include <vector>

#include "workbook/zip.h"

namespace fails_bench {

// Reads the styles part of archive: percent_styles gets, for each cell format (a cell's s
// attribute) in order, whether it is a percentage. Throws Class_file_error when the part
// holds more formats than any workbook has, or cannot be read.
void read_xlsx_styles(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                      std::vector<bool>& percent_styles);

// True when an .xlsx number format code shows a number as a percentage: a '%' that is no
// literal (quoted, escaped, or a spacing or fill character) nor within brackets.
bool is_percent_format(std::string_view code);

}  // namespace fails_bench

#endif
