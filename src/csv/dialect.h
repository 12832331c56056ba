// dialect: how a class's CSV text is written (whether it is CSV at all, its separator, its
// decimal mark, its encoding), each setting remembering who told it: the caller, or the
// input itself (a workbook, whose cells are stored one way only).
#ifndef FAILS_BENCH_SRC_CSV_DIALECT_H
#define FAILS_BENCH_SRC_CSV_DIALECT_H

#include <string>

#include "fails_bench/grading_options.h"

namespace fails_bench {

// Who told a setting. One the input tells is not the caller's to change.
enum class Told_by : unsigned char {
    nobody,  // to be found from the text: a header's separator, the score cells' decimals
    caller,  // the options
    input,   // the input, whatever the options say
};

template <class T>
struct Dialect_setting {
    T value{};
    Told_by by = Told_by::nobody;
};

enum class Decimal_mark : unsigned char {
    unknown,  // the score cells tell
    point,
    comma,
};

struct Csv_dialect {
    Dialect_setting<Input_kind> input;  // detect unless told
    Dialect_setting<char> separator;    // ',', ';' or '\t' where told
    Dialect_setting<Decimal_mark> decimal;
    Dialect_setting<std::string> encoding;  // as iconv names it, where told
};

// The dialect as the caller's options give it: each setting they make is the caller's.
Csv_dialect caller_dialect(const Grading_options& options);

}  // namespace fails_bench

#endif
