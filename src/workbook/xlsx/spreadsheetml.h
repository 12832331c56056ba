// spreadsheetml: what the readers of an .xlsx package's parts share: SpreadsheetML's names in
// either flavour, the counts its attributes hold, and the refusal of a part.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_SPREADSHEETML_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_SPREADSHEETML_H

#include <expat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace fails_bench {

// True when name is the expanded name of local in SpreadsheetML's namespace, as
// transitional or as strict Office Open XML names it.
bool is_spreadsheet_name(const XML_Char* name, std::string_view local);

// The local part of name when it is in SpreadsheetML's namespace, in either flavour, else
// an empty view: one look at the name, for the readers that act on many elements.
std::string_view spreadsheet_local(const XML_Char* name);

// True when uri is SpreadsheetML's namespace, in either flavour.
bool is_spreadsheet_namespace(std::string_view uri);

// A whole number of at most 18 digits, or false. Inline: every row and shared string's cell
// has one.
inline bool read_xlsx_count(std::string_view text, std::uint64_t& out)
{
    if (text.empty() || text.size() > 18) {
        return false;
    }
    out = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// Refuses the part: the message names it, then says what.
[[noreturn]] void refuse_xlsx_part(const std::string& part, const std::string& what);

}  // namespace fails_bench

#endif
