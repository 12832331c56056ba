// decimal_mark: whether a CSV class writes its decimals with a comma or a point, as its
// score cells say, where no option says it; a class that could be read either way is
// refused, naming the cells.
#ifndef FAILS_BENCH_SRC_CSV_DECIMAL_MARK_H
#define FAILS_BENCH_SRC_CSV_DECIMAL_MARK_H

#include <cstddef>
#include <string_view>

#include "csv/row.h"

namespace fails_bench {

// True when the score cells of text, the input's first whole lines, from line first_row
// on, write decimals with a comma; where none has a decimal, when ';' separates. Throws
// Class_file_error where the cells could be read either way.
bool decimal_comma_in(std::string_view text, std::size_t first_row, const Csv_layout& layout);

// Whether a column holds a score.
inline bool is_score_role(Column_role r)
{
    return r == Column_role::midterm || r == Column_role::final || r == Column_role::homework ||
           r == Column_role::component;
}

}  // namespace fails_bench

#endif
