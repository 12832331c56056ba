/*
 * Keeps a workbook's sheet names up to a fixed limit while counting them all, so that a refusal
 * can list the first few and say how many more there are.
 */
#include "workbook/sheets.h"

#include <cstddef>

#include "fails_bench/class_file_error.h"
#include "text/line_frame.h"

namespace fails_bench {

namespace {

constexpr std::size_t kListedSheets = 20;

}  // namespace

void note_sheet(Sheet_names& names, std::string_view name)
{
    if (names.listed.size() < kListedSheets) {
        names.listed.emplace_back(name);
    }
    // Counted past the limit too: of 23 sheets, 20 are listed and the refusal ends "and 3 more".
    ++names.count;
}

void refuse_hidden_sheets()
{
    throw Class_file_error(0, "", "every sheet of cells of the workbook is hidden",
                           Remedy::hidden_sheet, Setting::sheet);
}

void refuse_unknown_sheet(const std::string& wanted, const Sheet_names& names)
{
    // With no name asked for, or no sheets to list, the longer message would have nothing to say.
    if (wanted.empty() || names.count == 0) {
        throw Class_file_error(0, "", "the workbook has no sheet of cells");
    }
    std::string what = "the workbook has no sheet named " + quoted(wanted) + "; its sheets are ";
    for (std::size_t i = 0; i != names.listed.size(); ++i) {
        what += (i == 0 ? "" : ", ") + quoted(names.listed[i]);
    }
    if (names.count > names.listed.size()) {
        what += " and " + std::to_string(names.count - names.listed.size()) + " more";
    }
    throw Class_file_error(0, wanted, what);
}

}  // namespace fails_bench
