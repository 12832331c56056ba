// sheet: a sheet of an .xlsx workbook (Office Open XML) read row by row: its
// cells placed by their references, shared strings looked up, numbers whose format shows
// them as a percentage written as percents, and dates, times, booleans and formulas with no
// saved value written as what they are, which no score is.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_H

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/csv_text.h"
#include "workbook/sheets.h"
#include "workbook/xlsx/styles.h"
#include "workbook/xml.h"
#include "workbook/zip.h"

namespace fails_bench {

// What a cell's t attribute says its value is.
enum class Xlsx_value : unsigned char {
    number,
    shared,
    inline_string,
    string,
    boolean,
    date,
    other
};

struct Xlsx_sheet {
    std::string name;
    Sheet_pick pick;
    Xml_part xml;
    Csv_rows* rows = nullptr;
    // The shared strings end to end; string i ends at string_ends[i].
    std::string strings;
    std::vector<std::uint32_t> string_ends;
    Xlsx_styles styles;
    bool date1904 = false;
    // Where the parse is.
    bool in_data = false;
    bool in_row = false;
    bool in_cell = false;
    bool in_inline = false;
    unsigned phonetic = 0;          // depth in phonetic runs, whose text is no part of the cell's
    bool taking = false;            // character data is the cell's text
    std::uint64_t row = 0;          // the sheet's row being read, from 1
    std::uint64_t column = 0;       // the next cell's column, from 0
    std::uint64_t cell_column = 0;  // the cell's
    Xlsx_value value = Xlsx_value::number;
    const Number_format* format = nullptr;  // the cell's, or none for General
    bool formula = false;                   // the cell holds a formula
    bool has_value = false;                 // a value, or an inline string
    std::string cell;                       // the cell's value as stored
    std::string text;                       // as it is written out
};

// Reads the package's indexes, styles and shared strings, and opens the sheet named name,
// or the one find_xlsx_parts chooses when name is empty. The sheet stays where it was opened, and
// so do rows.
void open_xlsx_sheet(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                     const std::string& name, Csv_rows& rows);

// Parses the sheet on, until a row is ready in rows or the sheet has ended; false once
// it has.
bool step_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
