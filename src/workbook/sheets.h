// sheets: the names of a workbook's sheets, kept to say which there are when the
// one asked for is not there, and why the sheet read was chosen.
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

// Why the sheet read is the one: named by the caller; the workbook's first, which it opens
// on; the one it opens on, which is not its first; or the first that is not hidden, past a
// hidden one it opens on or that comes first.
enum class Sheet_reason : unsigned char { named, first, opened_on, first_visible };

struct Sheet_pick {
    Sheet_reason reason = Sheet_reason::named;
    std::string hidden;             // for first_visible: the hidden sheet passed over
    bool hidden_opened_on = false;  // which is the one the workbook opens on, not its first
};

// What reads a sheet's XML: the scanner made for the shapes spreadsheets write, which hands
// the part to expat at anything else; or expat from the start, against which the scanner is
// checked.
enum class Sheet_reader : unsigned char { scanner, expat };

// Where a sheet's part is inflated: on a thread of its own, a few blocks ahead of its reader,
// so that two cores share the work; or by its reader, on the reader's thread, as it reads.
// Both hand the reader the same bytes and the same refusals at the same points.
enum class Sheet_inflating : unsigned char { ahead, by_reader };

// Refuses a workbook whose sheets of cells are all hidden, none named.
[[noreturn]] void refuse_hidden_sheets();

// Refuses the sheet wanted, listing those there are, made printable.
[[noreturn]] void refuse_unknown_sheet(const std::string& wanted, const Sheet_names& names);

}  // namespace fails_bench

#endif
