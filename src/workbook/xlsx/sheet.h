// sheet: a sheet of an .xlsx workbook (Office Open XML) read row by row: its
// cells placed by their references, shared strings looked up, numbers whose format shows
// them as a percentage written as percents, and dates, times, booleans and formulas with no
// saved value written as what they are, which no score is.
#ifndef FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_H
#define FAILS_BENCH_SRC_WORKBOOK_XLSX_SHEET_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/csv_text.h"
#include "workbook/sheets.h"
#include "workbook/xlsx/sheet_scan.h"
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

// The elements of SpreadsheetML that the sheet's reader acts on; any other is other.
enum class Xlsx_tag : unsigned char { other, sheet_data, row, c, is, v, f, t, r_ph };

// A row's or a cell's attributes (outside any namespace) that place and type it.
struct Xlsx_tag_attributes {
    std::optional<std::string_view> r;
    std::optional<std::string_view> t;
    std::optional<std::string_view> s;
};

struct Xlsx_sheet {
    std::string name;
    Sheet_pick pick;
    Zip_archive* archive = nullptr;
    std::string part;  // the sheet's part
    // The scanner reads the part until it meets what it does not know; expat then reads it
    // again from its start, its events up to where the scanner stopped passed over.
    bool scanning = false;
    Xlsx_scan scan;
    std::uint64_t passed_over = 0;
    std::uint64_t stopped_on_line = 0;  // the line of the scanner's last step, a fault's there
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
// or the one find_xlsx_parts chooses when name is empty, for reader. The sheet stays where it
// was opened, and so do archive and rows.
void open_xlsx_sheet(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                     const std::string& name, Csv_rows& rows, Sheet_reader reader);

// The element of SpreadsheetML named local.
Xlsx_tag xlsx_tag(std::string_view local);

// What the reader does at a tag's start, at its end (true when a row is then ready in
// rows), and with character data, whichever parser met them.
void xlsx_tag_start(Xlsx_sheet& sheet, Xlsx_tag tag, const Xlsx_tag_attributes& attributes);
bool xlsx_tag_end(Xlsx_sheet& sheet, Xlsx_tag tag);
void xlsx_text(Xlsx_sheet& sheet, std::string_view text);

// What the reader does with a cell whose one child is <v>value</v>, as it does with the tags
// and the text one at a time.
void xlsx_value_cell(Xlsx_sheet& sheet, const Xlsx_tag_attributes& attributes,
                     std::string_view value);

// Parses the sheet on, until a row is ready in rows or the sheet has ended; false once
// it has.
bool step_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget);

}  // namespace fails_bench

#endif
