#include "workbook/xlsx/sheet.h"

#include <expat.h>

#include <cstddef>
#include <string_view>

#include "exact/percent.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "text/line_frame.h"
#include "workbook/xlsx/parts.h"
#include "workbook/xlsx/spreadsheetml.h"
#include "workbook/xlsx/strings.h"
#include "workbook/xlsx/styles.h"

namespace fails_bench {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A cell reference's column, from 0: the letters of "AB12".
bool reference_column(std::string_view reference, std::uint64_t& column)
{
    std::size_t i = 0;
    std::uint64_t n = 0;
    for (; i != reference.size() && i < 4 && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        n = n * 26 + static_cast<std::uint64_t>(reference[i] - 'A' + 1);
    }
    if (i == 0 || i == 4) {
        return false;
    }
    for (const char c : reference.substr(i)) {
        if (!is_digit(c)) {
            return false;
        }
    }
    column = n - 1;
    return true;
}

Xlsx_value value_kind(const XML_Char* type)
{
    if (type == nullptr) {
        return Xlsx_value::number;
    }
    const std::string_view t(type);
    if (t == "n") {
        return Xlsx_value::number;
    }
    if (t == "s") {
        return Xlsx_value::shared;
    }
    if (t == "inlineStr") {
        return Xlsx_value::inline_string;
    }
    if (t == "str") {
        return Xlsx_value::string;
    }
    if (t == "b") {
        return Xlsx_value::boolean;
    }
    return Xlsx_value::other;  // e (an error) and d (a date): their text as it is
}

void row_start(Xlsx_sheet& s, const XML_Char** attributes)
{
    const XML_Char* r = attribute(attributes, "", "r");
    std::uint64_t row = s.row + 1;
    if (r != nullptr && (!read_xlsx_count(r, row) || row == 0)) {
        throw Class_file_error(s.row + 1, r, "the row number " + quoted(r) + " is not one");
    }
    if (row <= s.row) {
        throw Class_file_error(row, "",
                               "the rows are out of order: row " + std::to_string(row) +
                                   " comes after row " + std::to_string(s.row));
    }
    s.row = row;
    s.column = 0;
    s.in_row = true;
}

void cell_start(Xlsx_sheet& s, const XML_Char** attributes)
{
    const XML_Char* r = attribute(attributes, "", "r");
    std::uint64_t column = s.column;
    if (r != nullptr && !reference_column(r, column)) {
        throw Class_file_error(s.row, r, "the cell reference " + quoted(r) + " is not one");
    }
    if (column < s.column) {
        throw Class_file_error(
            s.row, r != nullptr ? r : "",
            "the cells of the row are out of order at " + quoted(r != nullptr ? r : ""));
    }
    s.cell_column = column;
    s.value = value_kind(attribute(attributes, "", "t"));
    const XML_Char* style = attribute(attributes, "", "s");
    std::uint64_t index = 0;
    s.percent = style != nullptr && read_xlsx_count(style, index) &&
                index < s.percent_styles.size() &&
                s.percent_styles[static_cast<std::size_t>(index)];
    s.cell.clear();
    s.in_cell = true;
}

// The cell's text as it is written out, in s.text.
void cell_text(Xlsx_sheet& s)
{
    s.text.clear();
    switch (s.value) {
        case Xlsx_value::number:
            if (!s.percent || s.cell.empty() || !append_percent(s.text, s.cell)) {
                s.text = s.cell;
            }
            break;
        case Xlsx_value::shared: {
            std::uint64_t i = 0;
            if (s.cell.empty()) {
                break;
            }
            if (!read_xlsx_count(s.cell, i) || i >= s.string_ends.size()) {
                throw Class_file_error(s.row, s.cell,
                                       "a cell refers to shared string " + quoted(s.cell) +
                                           ", and there are " +
                                           std::to_string(s.string_ends.size()));
            }
            const auto n = static_cast<std::size_t>(i);
            const std::size_t begin = n == 0 ? 0 : s.string_ends[n - 1];
            s.text.assign(s.strings, begin, s.string_ends[n] - begin);
            break;
        }
        case Xlsx_value::inline_string:
        case Xlsx_value::string:
            s.text = s.cell;
            decode_xlsx_escapes(s.text);
            break;
        case Xlsx_value::boolean:
            s.text = s.cell == "1" ? "TRUE" : s.cell == "0" ? "FALSE" : s.cell;
            break;
        case Xlsx_value::other:
            s.text = s.cell;
            break;
    }
}

void sheet_element_start(Xlsx_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    if (s.in_cell) {
        if (s.in_inline) {
            if (is_spreadsheet_name(name, "rPh")) {
                ++s.phonetic;
            } else if (s.phonetic == 0 && is_spreadsheet_name(name, "t")) {
                s.taking = true;
            }
        } else if (is_spreadsheet_name(name, "is")) {
            s.in_inline = true;
            // An inline string is its runs' text, whatever else the cell holds.
            s.cell.clear();
        } else if (is_spreadsheet_name(name, "v")) {
            s.taking = s.value != Xlsx_value::inline_string;
        }
    } else if (s.in_row) {
        if (is_spreadsheet_name(name, "c")) {
            cell_start(s, attributes);
        }
    } else if (s.in_data) {
        if (is_spreadsheet_name(name, "row")) {
            row_start(s, attributes);
        }
    } else if (is_spreadsheet_name(name, "sheetData")) {
        s.in_data = true;
    }
}

void sheet_element_end(Xlsx_sheet& s, const XML_Char* name)
{
    if (s.in_cell) {
        if (is_spreadsheet_name(name, "c")) {
            s.in_cell = false;
            s.in_inline = false;
            s.phonetic = 0;
            s.taking = false;
            cell_text(s);
            if (!s.text.empty()) {
                add_field(*s.rows, s.cell_column, s.text, s.row);
            }
            s.column = s.cell_column + 1;
        } else if (is_spreadsheet_name(name, "t") || is_spreadsheet_name(name, "v")) {
            s.taking = false;
        } else if (is_spreadsheet_name(name, "rPh")) {
            s.phonetic -= s.phonetic != 0 ? 1 : 0;
        }
    } else if (s.in_row) {
        if (is_spreadsheet_name(name, "row")) {
            s.in_row = false;
            if (end_row(*s.rows, s.row, 1)) {
                pause_xml_part(s.xml);
            }
        }
    } else if (s.in_data && is_spreadsheet_name(name, "sheetData")) {
        s.in_data = false;
    }
}

void sheet_text(Xlsx_sheet& s, std::string_view text)
{
    if (!s.taking) {
        return;
    }
    if (s.cell.size() + text.size() > kMaxLineBytes) {
        throw Class_file_error(s.row, "",
                               "a cell is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    s.cell += text;
}

}  // namespace

void open_xlsx_sheet(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                     const std::string& name, Csv_rows& rows)
{
    const Xlsx_parts parts = find_xlsx_parts(archive, budget, name);
    sheet.name = parts.sheet_name;
    if (parts.styles) {
        read_xlsx_styles(archive, budget, *parts.styles, sheet.percent_styles);
    }
    if (parts.strings) {
        read_xlsx_strings(archive, budget, *parts.strings, sheet.strings, sheet.string_ends);
    }

    sheet.rows = &rows;
    open_xml_part(
        sheet.xml, archive, parts.sheet, budget, &sheet,
        Xml_handlers{xml_start<Xlsx_sheet, sheet_element_start>,
                     xml_end<Xlsx_sheet, sheet_element_end>, xml_text<Xlsx_sheet, sheet_text>});
}

bool step_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget)
{
    // A fault met between rows is the next row's.
    return step_xml_part(sheet.xml, budget, sheet.in_row ? sheet.row : sheet.row + 1);
}

}  // namespace fails_bench
