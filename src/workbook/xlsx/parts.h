// parts: which parts of an .xlsx package hold the sheet asked for, its styles and its
// shared strings, as the workbook part's sheet list and relationships say.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_PARTS_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_PARTS_H

#include <optional>
#include <string>

#include "workbook/sheets.h"
#include "workbook/zip.h"

namespace fails_bench {

struct Xlsx_parts {
    std::string sheet_name;  // as the workbook part lists it
    Sheet_pick pick;
    bool date1904 = false;  // the workbook counts its dates from 1904
    std::string sheet;
    std::optional<std::string> styles;   // none when the package has no such part
    std::optional<std::string> strings;  // the shared strings'; none likewise
};

// Reads the workbook part's relationships and its sheet list, and finds the parts for the
// sheet named name, or, when name is empty, for the sheet of cells the workbook opens on
// (bookViews' activeTab) if it is not hidden, else its first that is not. Throws
// Class_file_error when there is no such sheet or it is not a sheet of cells, when every
// sheet of cells is hidden, or when the package does not say where it is.
Xlsx_parts find_xlsx_parts(Zip_archive& archive, Inflate_budget& budget, const std::string& name);

}  // namespace fails_bench

#endif
