// ods: a sheet of an .ods workbook (OpenDocument) read row by row: repeated rows
// and cells expanded where they hold content, covered cells empty, percentages written as
// percents, and dates, times, booleans and formulas with no saved value written as what
// they are, which no score is.
#ifndef FAILS_BENCH_SRC_WORKBOOK_ODS_H
#define FAILS_BENCH_SRC_WORKBOOK_ODS_H

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    boolean,     // office:boolean-value
    date,        // office:date-value
    time,        // office:time-value
    no_value,    // none: a formula whose value was never saved
    covered,     // none: a cell covered by a merged one
};

// What content.xml's automatic styles say of tables and cells.
struct Ods_styles {
    std::set<std::string> hidden_tables;           // table styles of table:display="false"
    std::set<std::string> percent_data;            // number:percentage-style names
    std::map<std::string, std::string> cell_data;  // a cell style, its data style
    std::string style;                             // the style:style being read
    std::string family;
};

struct Ods_sheet {
    std::string wanted;  // the sheet's name; empty for the one the workbook opens on
    std::string active;  // the one it opens on, as settings.xml says; empty for none
    std::string name;
    Sheet_pick pick;
    Xml_part xml;
    Csv_rows* rows = nullptr;
    Sheet_names names;
    Ods_styles styles;
    unsigned styles_depth = 0;  // office:automatic-styles', within it
    // The table chosen on a second reading, by its place, when the first passed it.
    std::uint64_t wanted_index = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t tables = 0;
    std::uint64_t first_visible = std::numeric_limits<std::uint64_t>::max();
    std::string first_name;  // the first table's, and whether it is hidden
    bool first_hidden = false;
    bool active_hidden = false;         // the table the workbook opens on is hidden
    bool drained = false;               // content.xml read to its end once the table ended
    std::vector<bool> percent_columns;  // by column: a percent style is its cells' default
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
    bool percent_style = false;  // the cell's style shows numbers as percentages
    std::string cell;            // the cell's paragraphs
    std::string text;            // the cell as it is written out
};

// Checks that the package is a spreadsheet that is not encrypted, and opens the sheet
// named name, or, when name is empty, the one the workbook opens on (settings.xml's
// ActiveTable) if it is not hidden, else the first that is not. The sheet stays where it
// was opened, and so do rows. Throws Class_file_error when there is no such sheet, or every
// sheet is hidden.
void open_ods_sheet(Ods_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                    const std::string& name, Csv_rows& rows);

// Parses the sheet on, until a row is ready in rows or the sheet has ended; false once
// it has.
bool step_ods_sheet(Ods_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
