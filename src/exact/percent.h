// percent: a number's decimal text times 100, worked on its digits rather than in double,
// so that a workbook's stored 0.746 reads 74.6% and not 74.60000000000001%.
#ifndef FAILS_BENCH_SRC_EXACT_PERCENT_H
#define FAILS_BENCH_SRC_EXACT_PERCENT_H

#include <string>
#include <string_view>

namespace fails_bench {

// Appends to out the number written in text, times 100, with '%' after it: 0.746 is
// 74.6%, 1E-3 is 0.1%; a number far from 1 keeps an exponent (1E-30 is 1E-28%). Returns
// false, and appends nothing, when text is not a decimal number.
bool append_percent(std::string& out, std::string_view text);

}  // namespace fails_bench

#endif
