// header: where a CSV class starts and how it is laid out: its header found among the
// first lines, the columns chosen from it, a platform's points rows under it, and the
// decimal mark.
#ifndef FAILS_BENCH_SRC_CSV_HEADER_H
#define FAILS_BENCH_SRC_CSV_HEADER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/dialect.h"
#include "csv/row.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// Where the class's CSV starts, and how it is laid out: what choose_layout finds.
struct Csv_start {
    Csv_layout layout;
    std::size_t first_row = 2;  // the first line that may hold a student
    // What was taken on a guess or left out, for the teacher: each with its line, or 0.
    std::vector<std::pair<std::size_t, std::string>> notes;
};

// Finds the header among the first lines of text, the input's first whole lines: after
// blank lines, an Excel 'sep=' line (which sets the separator where dialect does not) or a
// title row; reads it with options' columns, then a platform's points rows under it, and
// the decimal mark from the score cells of text where dialect does not tell it. Returns
// false when no line is a header and the dialect is not told CSV: the class is then in the
// plain format. Throws Class_file_error, at its line, for a header or a points row it
// cannot take.
bool choose_layout(std::string_view text, const Grading_options& options,
                   const Csv_dialect& dialect, Csv_start& out);

}  // namespace fails_bench

#endif
