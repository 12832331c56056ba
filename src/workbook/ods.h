// ods: a sheet of an .ods workbook (OpenDocument) read row by row: repeated rows
// and cells expanded where they hold content, covered cells empty, percentages written as
// percents, and dates, times, booleans and formulas with no saved value written as what
// they are, which no score is.
#ifndef FAILS_BENCH_SRC_WORKBOOK_ODS_H
#define FAILS_BENCH_SRC_WORKBOOK_ODS_H

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/csv_text.h"
#include "workbook/sheets.h"
#include "workbook/xml.h"
#include "workbook/xml_scan.h"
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
    std::set<std::string, std::less<>> hidden_tables;  // table styles of table:display="false"
    std::set<std::string, std::less<>> percent_data;   // number:percentage-style names
    std::map<std::string, std::string, std::less<>> cell_data;  // a cell style, its data style
    std::string style;                                          // the style:style being read
    std::string family;
};

// The namespaces of content.xml that its reader acts on, as Xml_scan_reader numbers them.
enum class Ods_namespace : unsigned char {
    none = kXmlNoNamespace,
    other = kXmlOtherNamespace,
    office,
    table,
    text,
    draw,
    calcext,
    style,
    number
};

// The elements of content.xml that its reader acts on; any other is other, and any of the
// drawing namespace draw.
enum class Ods_tag : unsigned char {
    other,
    draw,
    annotation,
    spreadsheet,
    automatic_styles,
    style,
    table_properties,
    percentage_style,
    table,
    table_column,
    table_row,
    table_cell,
    covered_table_cell,
    p,
    h,
    s,
    tab,
    line_break
};

// The attributes that the reader acts on.
enum class Ods_attribute : unsigned char {
    columns_repeated,  // table:number-columns-repeated
    rows_repeated,     // table:number-rows-repeated
    table_style,       // table:style-name
    formula,           // table:formula
    table_name,        // table:name
    display,           // table:display
    column_style,      // table:default-cell-style-name
    value_type,        // office:value-type
    value,             // office:value
    date_value,        // office:date-value
    time_value,        // office:time-value
    boolean_value,     // office:boolean-value
    string_value,      // office:string-value
    calc_value_type,   // calcext:value-type
    spaces,            // text:c
    style_name,        // style:name
    family,            // style:family
    data_style,        // style:data-style-name
    count
};

// A tag's attributes that the reader acts on, as either parser read them.
struct Ods_attributes {
    // Left uninitialised but for present: this is every tag's cost.
    Xml_span values[static_cast<std::size_t>(Ods_attribute::count)];
    std::uint32_t present = 0;  // a bit for each attribute on the tag
};

struct Ods_sheet {
    Zip_archive* archive = nullptr;
    // The scanner reads content.xml until it meets what it does not know; expat then reads
    // it again from its start, its events up to where the scanner stopped passed over.
    Xml_scan scan;
    std::uint64_t passed_over = 0;
    std::uint64_t stopped_on_line = 0;  // the line of the scanner's last step, a fault's there
    std::string wanted;                 // the sheet's name; empty for the one the workbook opens on
    std::string active;                 // the one it opens on, as settings.xml says; empty for none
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
    Sheet_reader reader = Sheet_reader::scanner;
    bool scanning = false;              // the scanner reads content.xml, not expat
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
// content.xml is read by reader.
void open_ods_sheet(Ods_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                    const std::string& name, Csv_rows& rows,
                    Sheet_reader reader = Sheet_reader::scanner);

// The kind of content.xml's namespace uri, and the element or attribute named local in it.
Ods_namespace ods_namespace(std::string_view uri);
Ods_tag ods_tag(Ods_namespace ns, std::string_view local);
void take_ods_attribute(Ods_attributes& attributes, Ods_namespace ns, std::string_view local,
                        std::string_view value);

// What the reader does at a tag's start and at its end, true when the parse is to pause
// then (the table is found, a row is ready in rows, or the table has ended), and with
// character data, whichever parser met them.
bool ods_tag_start(Ods_sheet& sheet, Ods_tag tag, const Ods_attributes& attributes);
bool ods_tag_end(Ods_sheet& sheet, Ods_tag tag);
void ods_text(Ods_sheet& sheet, std::string_view text);

// Parses the sheet on, until a row is ready in rows or the sheet has ended; false once
// it has.
bool step_ods_sheet(Ods_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
