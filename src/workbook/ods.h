// ods: a sheet of an .ods workbook (OpenDocument) read row by row: repeated rows
// and cells expanded where they hold content, covered cells empty, and percentages
// written as percents.
#ifndef FAILS_BENCH_SRC_WORKBOOK_ODS_H
#define FAILS_BENCH_SRC_WORKBOOK_ODS_H

#include <cstdint>
#include <string>

#include "workbook/csv_text.h"
#include "workbook/sheets.h"
#include "workbook/xml.h"
#include "workbook/zip.h"

namespace fails_bench {

// Where a cell's value is.
enum class Ods_value : unsigned char {
    text,        // its paragraphs: no value type, an error, or a string without string-value
    attribute,   // the attribute its value type names, as it is
    percentage,  // office:value, as a percent
    boolean,     // office:boolean-value, as TRUE or FALSE
    covered,     // none: a cell covered by a merged one
};

struct Ods_sheet {
    std::string wanted;  // the sheet's name; empty for the first
    std::string name;
    Xml_part xml;
    Csv_rows* rows = nullptr;
    Sheet_names names;
    // Where the parse is: the depth of each element read into, counted from the root at 1.
    unsigned depth = 0;
    unsigned sheets_depth = 0;  // office:spreadsheet's, until the sheet is found
    bool found = false;
    bool ended = false;
    unsigned table_depth = 0;
    unsigned row_depth = 0;   // 0 outside a row
    unsigned cell_depth = 0;  // 0 outside a cell
    unsigned skip_depth = 0;  // an annotation's or a drawing's in the cell, whose text is not its
    unsigned paragraph_depth = 0;
    std::uint64_t paragraphs = 0;
    std::uint64_t row = 1;         // the row being read, or the next, from 1
    std::uint64_t row_copies = 1;  // how many times it repeats
    std::uint64_t column = 0;      // the next cell's column, from 0
    std::uint64_t cell_copies = 1;
    Ods_value value = Ods_value::text;
    std::string attribute;  // the value of the attribute that holds the cell's value
    bool has_attribute = false;
    std::string cell;  // the cell's paragraphs
    std::string text;  // the cell as it is written out
};

// Checks that the package is a spreadsheet that is not encrypted, and opens the sheet
// named name, or the first when name is empty. The sheet stays where it was opened, and
// so do rows.
void open_ods_sheet(Ods_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                    const std::string& name, Csv_rows& rows);

// Parses the sheet on, until a row is ready in rows or the sheet has ended; false once
// it has.
bool step_ods_sheet(Ods_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
