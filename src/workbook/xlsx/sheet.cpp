/*
 * Turns what the scanner and expat meet in a sheet into CSV fields, through one shared set of tag
 * functions. Opening reads the styles and shared strings first, because cells refer to them by
 * index; each step then reads on until a row is ready. A cell's start fixes its column, kind of
 * value and format, its character data is gathered, and its end works out the text and adds it to
 * the row. The whole position in the sheet is kept in Xlsx_sheet, so expat can take over wherever
 * the scanner stops, even inside a row.
 */
#include "workbook/xlsx/sheet.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "exact/number.h"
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
    // Letters are digits of base 26 that run from 1 to 26: for AB12, A gives 1, B gives 1 * 26 + 2
    // = 28, and the column from 0 is 27. Four letters stop the loop with i at 4, which is refused
    // below, so n stays small.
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
    // Written only on success. The digits are checked to be digits but not compared with the row
    // being read.
    column = n - 1;
    return true;
}

// A cell with no t attribute holds a number, the format's default.
Xlsx_value value_kind(std::optional<std::string_view> type)
{
    if (!type) {
        return Xlsx_value::number;
    }
    const std::string_view t = *type;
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
    if (t == "d") {
        return Xlsx_value::date;
    }
    return Xlsx_value::other;  // e (an error): its text as it is
}

// A row with no r attribute follows the one before it. Gaps are allowed, but a row that repeats or
// goes back is refused, since rows are handed out in order and cannot be revisited.
void row_start(Xlsx_sheet& s, std::optional<std::string_view> r)
{
    std::uint64_t row = s.row + 1;
    // Rows count from 1, so 0 is refused along with what is no count. The fault is put on the line
    // after the last row, the row's own number being unknown.
    if (r && (!read_xlsx_count(*r, row) || row == 0)) {
        throw Class_file_error(s.row + 1, std::string(*r),
                               "the row number " + quoted(*r) + " is not one");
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

void cell_start(Xlsx_sheet& s, const Xlsx_tag_attributes& a)
{
    std::uint64_t column = s.column;
    if (a.r && !reference_column(*a.r, column)) {
        throw Class_file_error(s.row, std::string(*a.r),
                               "the cell reference " + quoted(*a.r) + " is not one");
    }
    // s.column is one past the last cell read, so a second cell in the same column is refused here
    // too. Without an r attribute the cell simply takes s.column.
    if (column < s.column) {
        const std::string r(a.r.value_or(std::string_view()));
        throw Class_file_error(s.row, r, "the cells of the row are out of order at " + quoted(r));
    }
    s.cell_column = column;
    s.value = value_kind(a.t);
    std::uint64_t index = 0;
    s.format = nullptr;
    // The index goes through cell_formats to an entry of formats. A missing, unreadable or too
    // large one leaves format null, and the number is written as stored. The pointer is into
    // s.styles, which must stay unchanged while cells are read.
    if (a.s && read_xlsx_count(*a.s, index) && index < s.styles.cell_formats.size()) {
        s.format = &s.styles.formats[s.styles.cell_formats[static_cast<std::size_t>(index)]];
    }
    s.formula = false;
    s.has_value = false;
    s.cell.clear();
    s.in_cell = true;
}

// What the cell holds when no score is: its reference and what.
void no_score(Xlsx_sheet& s, const std::string& what)
{
    // Replaces whatever s.text held, so a view into s.text taken earlier must not be used
    // afterwards.
    s.text = no_score_text(s.cell_column, s.row, 1, 1, what);
}

// A number as its format shows it: its text, value, or one made in s.text.
std::string_view number_text(Xlsx_sheet& s, std::string_view value)
{
    double x = 0;
    // The double serves only to choose the format's section, which can depend on the value. The
    // text written is made from value itself, so no rounding of x reaches it. A value that does
    // not parse is written as stored.
    const Shown_as shown =
        s.format == nullptr ||
                parse_number(value.data(), value.data() + value.size(), x) != Number_parse::ok
            ? Shown_as::number
            : shown_as(*s.format, x);
    switch (shown) {
        case Shown_as::percent:
            // Appends, and so relies on cell_text having cleared s.text. When no percentage can be
            // made, the stored text is written instead.
            if (!append_percent(s.text, value)) {
                return value;
            }
            return s.text;
        case Shown_as::date:
        case Shown_as::date_time:
        case Shown_as::time: {
            const std::string when = serial_date_text(value, s.date1904, shown);
            const bool time = shown == Shown_as::time;
            // When the serial number gives no date, the cell is still marked as one, without
            // saying which.
            no_score(s, when.empty() ? (time ? "a time" : "a date")
                                     : (time ? "the time " : "the date ") + when);
            return s.text;
        }
        case Shown_as::number:
            break;
    }
    return value;
}

// The shared string a cell whose value is index refers to, where the strings hold it.
std::string_view shared_string(const Xlsx_sheet& s, std::string_view index)
{
    std::uint64_t i = 0;
    // An empty <v> refers to no string, so the cell counts as empty rather than as a fault.
    if (index.empty()) {
        return {};
    }
    if (!read_xlsx_count(index, i) || i >= s.string_ends.size()) {
        throw Class_file_error(s.row, std::string(index),
                               "a cell refers to shared string " + quoted(index) +
                                   ", and there are " + std::to_string(s.string_ends.size()));
    }
    const auto n = static_cast<std::size_t>(i);
    // With string_ends of 3, 3 and 8, string 0 is bytes 0 to 2, string 1 is empty, and string 2 is
    // the 5 bytes from 3. Only the first string has no end before it to begin at.
    const std::size_t begin = n == 0 ? 0 : s.string_ends[n - 1];
    return std::string_view(s.strings).substr(begin, s.string_ends[n] - begin);
}

// Whether the cell's format shows numbers as percentages, whatever their sign.
bool percent_format(const Xlsx_sheet& s)
{
    if (s.format == nullptr) {
        return false;
    }
    // One percent section is enough: a text has no value by which to choose among the sections.
    return std::any_of(s.format->sections.begin(), s.format->sections.end(),
                       [](const Format_section& f) { return f.shown == Shown_as::percent; });
}

// The text of a cell whose value, as stored, is value, as it is written out: where it is
// stored, value itself, or one made in s.text; valid until the next cell is read.
std::string_view cell_text(Xlsx_sheet& s, std::string_view value)
{
    s.text.clear();
    // A spreadsheet saves a formula's value beside it; a program that writes workbooks may
    // not, leaving the value to be worked out when one opens it.
    if (s.formula && (!s.has_value || (s.value == Xlsx_value::number && value.empty()))) {
        // An empty value counts as missing only for a number; a formula whose result is a string
        // may well give an empty one.
        no_score(s, "formula with no value: open and save it");
        return s.text;
    }
    std::string_view text;
    switch (s.value) {
        case Xlsx_value::number:
            text = value.empty() ? std::string_view() : number_text(s, value);
            break;
        case Xlsx_value::shared:
            text = shared_string(s, value);
            break;
        case Xlsx_value::inline_string:
        case Xlsx_value::string:
            text = value;
            // Escapes look like _x000D_, so a text without "_x" needs no copy and is handed on
            // where it lies.
            if (value.find("_x") != std::string_view::npos) {
                s.text.assign(value.data(), value.size());
                decode_xlsx_escapes(s.text);
                text = s.text;
            }
            break;
        case Xlsx_value::boolean:
            if (!value.empty()) {
                no_score(s, value == "1"   ? "the boolean TRUE"
                            : value == "0" ? "the boolean FALSE"
                                           : "a boolean");
            }
            // s.text was cleared at the top, so a boolean with an empty value gives an empty
            // field.
            text = s.text;
            break;
        case Xlsx_value::date:
            if (!value.empty()) {
                // Cut at the fraction of a second: 2024-05-07T08:30:00.000 is written as
                // 2024-05-07T08:30:00. With no such mark, find_first_of gives npos and the whole
                // value is kept.
                no_score(s, "the date " + std::string(value.substr(0, value.find_first_of(".,"))));
            }
            text = s.text;
            break;
        case Xlsx_value::other:
            text = value;
            break;
    }
    // Comes after the switch because it judges the finished text, with shared strings looked up
    // and escapes decoded. text may be a view of s.text, which no_score overwrites, so s.text is
    // returned in its place.
    if ((s.value == Xlsx_value::shared || s.value == Xlsx_value::inline_string ||
         s.value == Xlsx_value::string) &&
        percent_format(s) && is_comma_number(text)) {
        no_score(s, "text in a percent cell");
        return s.text;
    }
    return text;
}

// Expat's name of an element as the reader knows it.
Xlsx_tag tag_of(const XML_Char* name)
{
    return xlsx_tag(spreadsheet_local(name));
}

// Whether expat's event at hand is one the scanner has already read.
bool passed_over(const Xlsx_sheet& s)
{
    // Both are byte offsets into the sheet's part: with passed_over at 1000, an event that begins
    // at 999 is skipped and one at 1000 is acted on. Acting on an earlier one would read its cells
    // twice.
    return s.passed_over != 0 &&
           static_cast<std::uint64_t>(XML_GetCurrentByteIndex(s.xml.parser.get())) < s.passed_over;
}

void sheet_element_start(Xlsx_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    if (passed_over(s)) {
        return;
    }
    const Xlsx_tag tag = tag_of(name);
    if (tag == Xlsx_tag::other) {
        return;
    }
    // Its views point into expat's own strings, which last only for this call; xlsx_tag_start uses
    // them at once and keeps none.
    Xlsx_tag_attributes a;
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
        const std::string_view n(at[0]);
        if (n == "r") {
            a.r = at[1];
        } else if (n == "t") {
            a.t = at[1];
        } else if (n == "s") {
            a.s = at[1];
        }
    }
    xlsx_tag_start(s, tag, a);
}

void sheet_element_end(Xlsx_sheet& s, const XML_Char* name)
{
    if (!passed_over(s) && xlsx_tag_end(s, tag_of(name))) {
        // Stops expat at the row's end, so that a step hands out one row and the next one resumes
        // from there.
        pause_xml_part(s.xml);
    }
}

void sheet_text(Xlsx_sheet& s, std::string_view text)
{
    if (!passed_over(s)) {
        xlsx_text(s, text);
    }
}

// Used both to open a sheet for expat alone and by step_xlsx_sheet when the scanner gives up. The
// handlers get &sheet as their data, so sheet must not move while the parser lives.
void open_sheet_xml(Xlsx_sheet& sheet, const Inflate_budget& budget)
{
    open_xml_part(
        sheet.xml, *sheet.archive, sheet.part, budget, &sheet,
        Xml_handlers{xml_start<Xlsx_sheet, sheet_element_start>,
                     xml_end<Xlsx_sheet, sheet_element_end>, xml_text<Xlsx_sheet, sheet_text>});
}

// The end of a cell whose value, as stored, is value: its text written as its row's field.
void cell_end(Xlsx_sheet& s, std::string_view value)
{
    // Everything set inside a cell is reset here, as the end of <is> has no handling of its own:
    // in_inline lasts until the cell ends.
    s.in_cell = false;
    s.in_inline = false;
    s.phonetic = 0;
    s.taking = false;
    const std::string_view text = cell_text(s, value);
    // An empty cell adds no field, but the column still moves past it, so that a next cell without
    // a reference lands in the right place.
    if (!text.empty()) {
        add_field(*s.rows, s.cell_column, text, s.row);
    }
    s.column = s.cell_column + 1;
}

void refuse_long_cell(const Xlsx_sheet& s)
{
    throw Class_file_error(s.row, "",
                           "a cell is longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

}  // namespace

// Names are matched exactly, case included. A tag added to Xlsx_tag must go under the case for its
// length, or it is taken for other.
Xlsx_tag xlsx_tag(std::string_view local)
{
    // Told apart by size first: every element of a sheet is looked up here.
    switch (local.size()) {
        case 1:
            switch (local[0]) {
                case 'c':
                    return Xlsx_tag::c;
                case 'v':
                    return Xlsx_tag::v;
                case 'f':
                    return Xlsx_tag::f;
                case 't':
                    return Xlsx_tag::t;
                default:
                    return Xlsx_tag::other;
            }
        case 2:
            return local == "is" ? Xlsx_tag::is : Xlsx_tag::other;
        case 3:
            return local == "row"   ? Xlsx_tag::row
                   : local == "rPh" ? Xlsx_tag::r_ph
                                    : Xlsx_tag::other;
        case 9:
            return local == "sheetData" ? Xlsx_tag::sheet_data : Xlsx_tag::other;
        default:
            return Xlsx_tag::other;
    }
}

void xlsx_tag_start(Xlsx_sheet& s, Xlsx_tag tag, const Xlsx_tag_attributes& attributes)
{
    // The innermost state is tested first, so a tag counts only where it belongs: a <c> outside a
    // row or a <row> outside sheetData does nothing.
    if (s.in_cell) {
        if (s.in_inline) {
            if (tag == Xlsx_tag::r_ph) {
                ++s.phonetic;
            } else if (s.phonetic == 0 && tag == Xlsx_tag::t) {
                s.taking = true;
            }
        } else if (tag == Xlsx_tag::is) {
            s.in_inline = true;
            s.has_value = true;
            // An inline string is its runs' text, whatever else the cell holds.
            s.cell.clear();
        } else if (tag == Xlsx_tag::v) {
            // In a cell typed inlineStr the text comes from <is> alone, so a <v> there is noted
            // but its characters are not taken.
            s.taking = s.value != Xlsx_value::inline_string;
            s.has_value = true;
        } else if (tag == Xlsx_tag::f) {
            s.formula = true;
        }
    } else if (s.in_row) {
        if (tag == Xlsx_tag::c) {
            cell_start(s, attributes);
        }
    } else if (s.in_data) {
        if (tag == Xlsx_tag::row) {
            row_start(s, attributes.r);
        }
    } else if (tag == Xlsx_tag::sheet_data) {
        s.in_data = true;
    }
}

bool xlsx_tag_end(Xlsx_sheet& s, Xlsx_tag tag)
{
    if (s.in_cell) {
        if (tag == Xlsx_tag::c) {
            cell_end(s, s.cell);
        } else if (tag == Xlsx_tag::t || tag == Xlsx_tag::v) {
            s.taking = false;
        } else if (tag == Xlsx_tag::r_ph) {
            // The start counts rPh only inside an inline string, while this sees any in the cell;
            // the test keeps the unsigned depth from wrapping below 0.
            s.phonetic -= s.phonetic != 0 ? 1 : 0;
        }
    } else if (s.in_row) {
        if (tag == Xlsx_tag::row) {
            s.in_row = false;
            // Passes on end_row's answer, which tells the parser whether to stop for a row or read
            // on.
            return end_row(*s.rows, s.row, 1);
        }
    } else if (s.in_data && tag == Xlsx_tag::sheet_data) {
        s.in_data = false;
    }
    return false;
}

void xlsx_text(Xlsx_sheet& s, std::string_view text)
{
    if (!s.taking) {
        return;
    }
    // Expat may deliver one text in several pieces, so the limit is tested on the sum, before the
    // piece is added. A cell of exactly kMaxLineBytes passes.
    if (s.cell.size() + text.size() > kMaxLineBytes) {
        refuse_long_cell(s);
    }
    s.cell += text;
}

void xlsx_value_cell(Xlsx_sheet& s, const Xlsx_tag_attributes& attributes, std::string_view value)
{
    if (s.in_cell || !s.in_row) {
        // Anywhere but a row, the tags do what they do one at a time.
        xlsx_tag_start(s, Xlsx_tag::c, attributes);
        xlsx_tag_start(s, Xlsx_tag::v, Xlsx_tag_attributes{});
        xlsx_text(s, value);
        xlsx_tag_end(s, Xlsx_tag::v);
        xlsx_tag_end(s, Xlsx_tag::c);
        return;
    }
    // The short way, which hands value straight to cell_end without copying it into s.cell. It
    // must keep the outcome of the calls above, limit included, or the two parsers would read one
    // sheet differently.
    cell_start(s, attributes);
    s.has_value = true;
    // A value is no part of an inline string's cell.
    if (s.value == Xlsx_value::inline_string) {
        value = {};
    } else if (value.size() > kMaxLineBytes) {
        refuse_long_cell(s);
    }
    cell_end(s, value);
}

void open_xlsx_sheet(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                     const std::string& name, Csv_rows& rows, Sheet_reader reader)
{
    // Comes first, as it names the parts that everything below reads.
    const Xlsx_parts parts = find_xlsx_parts(archive, budget, name);
    sheet.name = parts.sheet_name;
    sheet.pick = parts.pick;
    sheet.date1904 = parts.date1904;
    // Without a styles part cell_formats stays empty, so every cell is left without a format.
    if (parts.styles) {
        read_xlsx_styles(archive, budget, *parts.styles, sheet.styles);
    }
    if (parts.strings) {
        read_xlsx_strings(archive, budget, *parts.strings, sheet.strings, sheet.string_ends,
                          reader);
    }

    sheet.rows = &rows;
    sheet.archive = &archive;
    sheet.part = parts.sheet;
    if (reader == Sheet_reader::scanner) {
        open_xlsx_scan(sheet.scan, archive, parts.sheet, budget);
        sheet.scanning = true;
    } else {
        open_sheet_xml(sheet, budget);
    }
}

bool step_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget)
{
    // A fault met between rows is the next row's; one met in a step, the line the step began
    // on, as expat read alone would tell it.
    const std::uint64_t line = sheet.in_row ? sheet.row : sheet.row + 1;
    return step_handing_over(sheet, budget, line, scan_xlsx_sheet, open_sheet_xml);
}

}  // namespace fails_bench
