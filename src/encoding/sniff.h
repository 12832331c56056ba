// sniff: what the first bytes of an input say it is, so that a workbook is never read
// as text.
#ifndef FAILS_BENCH_SRC_ENCODING_SNIFF_H
#define FAILS_BENCH_SRC_ENCODING_SNIFF_H

#include <cstddef>
#include <string_view>

namespace fails_bench {

enum class Input_bytes : unsigned char {
    text,  // nothing else that the first bytes tell
    zip,   // a ZIP archive: .xlsx and .ods workbooks are
    ole2,  // an OLE2 compound file: .xls workbooks are
};

// How many first bytes sniff needs to tell every kind; fewer do when the input is shorter.
constexpr std::size_t kSniffBytes = 8;

Input_bytes sniff(std::string_view first_bytes);

}  // namespace fails_bench

#endif
