// sheets: the names of a workbook's sheets, kept to say which there are when the
// one asked for is not there.
#ifndef FAILS_BENCH_SRC_WORKBOOK_SHEETS_H
#define FAILS_BENCH_SRC_WORKBOOK_SHEETS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fails_bench {

struct Sheet_names {
    std::vector<std::string> listed;  // the first few, in the workbook's order
    std::uint64_t count = 0;
};

void note_sheet(Sheet_names& names, std::string_view name);

// Refuses the sheet wanted, listing those there are, made printable.
[[noreturn]] void refuse_unknown_sheet(const std::string& wanted, const Sheet_names& names);

}  // namespace fails_bench

#endif
