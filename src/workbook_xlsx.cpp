/*
 * Finds one sheet in an .xlsx package and turns its cells into fields of a Csv_rows.
 * open_xlsx_sheet reads the workbook's relationships first, since they say which part holds what,
 * then the workbook part to choose the sheet, then the styles and shared strings, which cells
 * refer to by index. It opens the sheet's own part last and leaves it for step_xlsx_sheet to
 * parse. Expat's callbacks work on small state structs whose flags tell which element the parse is
 * inside, so the same element name can count in one place and be passed over in another. All the
 * parts draw on one Inflate_budget.
 */
#include "workbook_xlsx.h"

#include <algorithm>
#include <cstddef>

#include "class_lines.h"
#include "fails_bench/class_file_error.h"
#include "workbook.h"
#include "workbook_sheets.h"

namespace fails_bench {

namespace {

// SpreadsheetML's namespace, as transitional and as strict Office Open XML name it.
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kPackageRelations =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Far more than any workbook has; they bound what the indexes and styles keep.
constexpr std::size_t kMaxRelations = 1 << 16;
constexpr std::size_t kMaxNumberFormats = 1 << 16;
constexpr std::size_t kMaxCellFormats = 1 << 20;

// The folder of this part is the "xl/" that part_name puts before relative targets: the two must
// change together.
const std::string kWorkbookPart = "xl/workbook.xml";
const std::string kRelationsPart = "xl/_rels/workbook.xml.rels";

// Either namespace will do for each element, so a part is read the same way whichever flavour
// wrote it.
bool is_main(const XML_Char* name, std::string_view local)
{
    return has_name(name, kMain, local) || has_name(name, kStrictMain, local);
}

// Row 0 and an empty text go with the error, as the fault lies in the part as a whole and not in a
// row of cells.
[[noreturn]] void refuse_part(const std::string& part, const std::string& what)
{
    throw Class_file_error(0, "", "the part " + part_quoted(part) + " " + what);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A whole number of at most 18 digits, or false.
bool read_count(std::string_view text, std::uint64_t& out)
{
    // 18 digits come to at most 10^18 - 1, which fits 64 bits, so the sum below needs no overflow
    // check. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    // From here out is written even when the text is then refused: "12a" leaves 12 in it. Callers
    // must test the result before they use the number.
    out = 0;
    for (const char c : text) {
        if (!is_digit(c)) {
            return false;
        }
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// The relationships of the workbook part: which part each sheet, the shared strings and
// the styles are.
struct Relation {
    std::string id;
    std::string kind;  // the last segment of its type: worksheet, chartsheet, styles, ...
    std::string target;
};

// What relation_start works on: the list it fills, and the part being parsed, whose name goes into
// a refusal.
struct Relations {
    Xml_part* xml = nullptr;
    std::vector<Relation> list;
};

void relation_start(Relations& r, const XML_Char* name, const XML_Char** attributes)
{
    // Elements of other names are passed over, and so is a relationship that lacks an attribute or
    // whose target is outside the package, as no part can be opened for it.
    if (!has_name(name, kPackageRelations, "Relationship")) {
        return;
    }
    const XML_Char* id = attribute(attributes, "", "Id");
    const XML_Char* type = attribute(attributes, "", "Type");
    const XML_Char* target = attribute(attributes, "", "Target");
    const XML_Char* mode = attribute(attributes, "", "TargetMode");
    if (id == nullptr || type == nullptr || target == nullptr ||
        (mode != nullptr && std::string_view(mode) == "External")) {
        return;
    }
    // Tested before the push, so the list holds 65536 entries at most and the next one is refused.
    if (r.list.size() == kMaxRelations) {
        refuse_part(r.xml->zip.name,
                    "holds more than " + std::to_string(kMaxRelations) + " relationships");
    }
    // A type ending in "/relationships/worksheet" gives "worksheet", so kinds compare alike
    // whatever the address before them. With no slash, rfind gives npos, which plus 1 wraps to 0,
    // and the whole type is kept.
    const std::string_view t(type);
    r.list.push_back(Relation{id, std::string(t.substr(t.rfind('/') + 1)), target});
}

// The first match wins if an id is repeated. The pointer is into list, so it holds only while list
// is neither changed nor destroyed; null means there is none.
const Relation* find_relation(const std::vector<Relation>& list, std::string_view id)
{
    const auto at =
        std::find_if(list.begin(), list.end(), [id](const Relation& r) { return r.id == id; });
    return at == list.end() ? nullptr : &*at;
}

// For the parts a workbook is expected to have one of, such as its styles: the first of that kind
// is taken, null if there is none.
const Relation* find_kind(const std::vector<Relation>& list, std::string_view kind)
{
    const auto at = std::find_if(list.begin(), list.end(),
                                 [kind](const Relation& r) { return r.kind == kind; });
    return at == list.end() ? nullptr : &*at;
}

// A relationship's target as the name of a part: relative to the workbook part's folder,
// or to the package's root when it begins with '/'.
std::string part_name(std::string_view target)
{
    // A target of "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while
    // "/xl/styles.xml" keeps its own path and loses just the slash, as the empty segment before it
    // is dropped below.
    std::string base = target.substr(0, 1) == "/" ? "" : "xl/";
    std::vector<std::string> segments;
    std::string whole = base + std::string(target);
    std::size_t at = 0;
    // The bound takes in whole.size() so that the last segment, which no slash ends, is handled
    // too; at then becomes size + 1 and the loop stops.
    while (at <= whole.size()) {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string segment = whole.substr(at, end - at);
        // ".." takes back the segment before it: "xl/../custom/a.xml" gives "custom/a.xml". At the
        // root there is nothing to take back and it is ignored, so a name cannot climb out of the
        // package.
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = end + 1;
    }
    std::string name;
    for (const std::string& s : segments) {
        name += (name.empty() ? "" : "/") + s;
    }
    return name;
}

// The sheets the workbook part lists, and the one asked for.
struct Sheet_choice {
    // Points at the caller's name, as relations does at the caller's list: both must outlive the
    // parse of the workbook part.
    const std::string* wanted = nullptr;  // empty for the first sheet of cells
    const std::vector<Relation>* relations = nullptr;
    Sheet_names names;
    // Set at the first sheet that fits; name and id below are that sheet's and mean nothing until
    // then.
    bool found = false;
    std::string name;
    std::string id;
};

// The sheet's relationship id: r:id, in the relationships namespace of either flavour.
const XML_Char* relation_id(const XML_Char** attributes)
{
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        // The lengths differ when the attribute's name carries a namespace. That tells r:id from a
        // plain id, which must not be taken for a relationship, without comparing the namespace
        // itself.
        if (local_name(a[0]) == "id" && local_name(a[0]).size() != std::string_view(a[0]).size()) {
            return a[1];
        }
    }
    return nullptr;
}

void sheet_start(Sheet_choice& c, const XML_Char* name, const XML_Char** attributes)
{
    if (!is_main(name, "sheet")) {
        return;
    }
    const XML_Char* sheet = attribute(attributes, "", "name");
    const XML_Char* id = relation_id(attributes);
    if (sheet == nullptr || id == nullptr) {
        return;
    }
    // Noted before the choice is made, so that when no sheet fits, the refusal has the names of
    // all that were listed.
    note_sheet(c.names, sheet);
    if (c.found) {
        return;
    }
    // With no name asked for, the kind is checked here, so a chart sheet that comes first is
    // skipped. A sheet asked for by name is chosen whatever its kind, and open_xlsx_sheet then
    // refuses a wrong kind with a message that says what it is.
    if (c.wanted->empty()) {
        const Relation* r = find_relation(*c.relations, id);
        c.found = r != nullptr && r->kind == "worksheet";
    } else {
        c.found = *c.wanted == sheet;
    }
    if (c.found) {
        c.name = sheet;
        c.id = id;
    }
}

// The styles: which cell formats show their number as a percentage.
struct Styles {
    Xml_part* xml = nullptr;
    std::vector<bool>* percent = nullptr;
    std::vector<std::uint64_t> percent_formats{9, 10};  // Excel's built-in 0% and 0.00%
    std::size_t formats = 0;
    // These two flags keep out elements of the same name elsewhere: an xf under cellStyleXfs, for
    // one, would shift the indexes that cells use.
    bool in_formats = false;
    bool in_cell_formats = false;
};

void style_start(Styles& s, const XML_Char* name, const XML_Char** attributes)
{
    if (is_main(name, "numFmts")) {
        s.in_formats = true;
    } else if (is_main(name, "cellXfs")) {
        s.in_cell_formats = true;
    } else if (s.in_formats && is_main(name, "numFmt")) {
        // Counts each numFmt, a percentage or not, so the limit bounds the work as well as what is
        // kept.
        if (++s.formats > kMaxNumberFormats) {
            refuse_part(s.xml->zip.name,
                        "holds more than " + std::to_string(kMaxNumberFormats) + " number formats");
        }
        const XML_Char* id = attribute(attributes, "", "numFmtId");
        const XML_Char* code = attribute(attributes, "", "formatCode");
        std::uint64_t n = 0;
        // A format without an id or a code, or whose id is not a number, is left out of the list
        // and does not stop the read.
        if (id != nullptr && code != nullptr && read_count(id, n) && is_percent_format(code)) {
            s.percent_formats.push_back(n);
        }
    } else if (s.in_cell_formats && is_main(name, "xf")) {
        if (s.percent->size() == kMaxCellFormats) {
            refuse_part(s.xml->zip.name,
                        "holds more than " + std::to_string(kMaxCellFormats) + " cell formats");
        }
        const XML_Char* id = attribute(attributes, "", "numFmtId");
        std::uint64_t n = 0;
        // Settled at once against the formats seen so far, so numFmts has to come before cellXfs,
        // as the schema orders them. An xf with no usable id still gets an entry, false, or the
        // later ones would answer to the wrong index.
        s.percent->push_back(id != nullptr && read_count(id, n) &&
                             std::find(s.percent_formats.begin(), s.percent_formats.end(), n) !=
                                 s.percent_formats.end());
    }
}

void style_end(Styles& s, const XML_Char* name)
{
    if (is_main(name, "numFmts")) {
        s.in_formats = false;
    } else if (is_main(name, "cellXfs")) {
        s.in_cell_formats = false;
    }
}

// The shared strings: the text of each si, less its phonetic runs.
struct Strings {
    Xlsx_sheet* sheet = nullptr;
    Xml_part* xml = nullptr;
    bool in_item = false;
    unsigned phonetic = 0;
    bool taking = false;
    std::string text;
};

void strings_start(Strings& s, const XML_Char* name, const XML_Char** /*attributes*/)
{
    if (is_main(name, "si")) {
        s.in_item = true;
        // Cleared at si and not at t: an item of rich text has a t in each of its runs, and they
        // are joined.
        s.text.clear();
    } else if (s.in_item && is_main(name, "rPh")) {
        ++s.phonetic;
    } else if (s.in_item && s.phonetic == 0 && is_main(name, "t")) {
        s.taking = true;
    }
}

void strings_end(Strings& s, const XML_Char* name)
{
    if (is_main(name, "t")) {
        s.taking = false;
    } else if (is_main(name, "rPh")) {
        // Stops at 0 because an rPh outside an si was not counted when it began; going below would
        // wrap the unsigned count and silence the text that follows.
        s.phonetic -= s.phonetic != 0 ? 1 : 0;
    } else if (is_main(name, "si") && s.in_item) {
        s.in_item = false;
        Xlsx_sheet& sheet = *s.sheet;
        // Decoded once the item is whole, as an escape may be split between two pieces of
        // character data.
        decode_xlsx_escapes(s.text);
        // Both limits are tested before anything is added. The byte limit also has to stay within
        // 32 bits, as the ends are stored as std::uint32_t.
        if (sheet.string_ends.size() == kMaxSharedStrings ||
            sheet.strings.size() + s.text.size() > kMaxSharedStringBytes) {
            refuse_part(s.xml->zip.name, "holds more than " + std::to_string(kMaxSharedStrings) +
                                             " shared strings or " +
                                             std::to_string(kMaxSharedStringBytes >> 20) +
                                             " MiB of their text");
        }
        sheet.strings += s.text;
        // An empty item adds an end too, so that indexes stay in step. "abc", "" and "de" give the
        // text "abcde" and the ends 3, 3 and 5.
        sheet.string_ends.push_back(static_cast<std::uint32_t>(sheet.strings.size()));
    }
}

void strings_text(Strings& s, std::string_view text)
{
    if (!s.taking) {
        return;
    }
    // Expat may hand over one text in several calls, so the limit is on the sum and is tested
    // before the append.
    if (s.text.size() + text.size() > kMaxLineBytes) {
        throw Class_file_error(0, "",
                               "a shared string is longer than " + std::to_string(kMaxLineBytes) +
                                   " bytes, which no cell holds");
    }
    s.text += text;
}

// A cell reference's column, from 0: the letters of "AB12".
bool reference_column(std::string_view reference, std::uint64_t& column)
{
    std::size_t i = 0;
    std::uint64_t n = 0;
    for (; i != reference.size() && i < 4 && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        n = n * 26 + static_cast<std::uint64_t>(reference[i] - 'A' + 1);
    }
    // No letter at all, which includes a lower-case one, or four of them. Three reach "ZZZ",
    // column 18277, so n stays small.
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

// A cell with no type is a number. A type not known here is no error: its text goes out unchanged.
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
    // A row without a number follows the last one. s.row is the last row begun, so with none yet
    // read this gives 1.
    std::uint64_t row = s.row + 1;
    if (r != nullptr && (!read_count(r, row) || row == 0)) {
        throw Class_file_error(s.row + 1, r, "the row number " + quoted(r) + " is not one");
    }
    // Gaps are allowed, but a repeated row is refused like one that goes back: row numbers rise
    // strictly.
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
    // s.column is the first column still free in the row, and a cell without a reference takes it.
    std::uint64_t column = s.column;
    if (r != nullptr && !reference_column(r, column)) {
        throw Class_file_error(s.row, r, "the cell reference " + quoted(r) + " is not one");
    }
    // Also catches a column given twice: after "B2", s.column is 2, and a second "B2" gives 1.
    if (column < s.column) {
        throw Class_file_error(
            s.row, r != nullptr ? r : "",
            "the cells of the row are out of order at " + quoted(r != nullptr ? r : ""));
    }
    s.cell_column = column;
    s.value = value_kind(attribute(attributes, "", "t"));
    const XML_Char* style = attribute(attributes, "", "s");
    std::uint64_t index = 0;
    // A missing style, one that is not a number or one past the list counts as no percentage, so
    // the number is written as stored. With no styles part the list is empty and that holds for
    // every cell.
    s.percent = style != nullptr && read_count(style, index) && index < s.percent_styles.size() &&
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
            // append_percent may decline the number; the assignment then replaces whatever s.text
            // holds with the stored text.
            if (!s.percent || s.cell.empty() || !append_percent(s.text, s.cell)) {
                s.text = s.cell;
            }
            break;
        case Xlsx_value::shared: {
            std::uint64_t i = 0;
            // A shared cell with no value is an empty cell, not a bad index.
            if (s.cell.empty()) {
                break;
            }
            if (!read_count(s.cell, i) || i >= s.string_ends.size()) {
                throw Class_file_error(s.row, s.cell,
                                       "a cell refers to shared string " + quoted(s.cell) +
                                           ", and there are " +
                                           std::to_string(s.string_ends.size()));
            }
            const auto n = static_cast<std::size_t>(i);
            // A string begins where the one before it ends. With the ends 3, 3 and 5, string 2
            // begins at 3 and has 5 - 3 = 2 bytes; string 0 has none before it and begins at 0.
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
            // A value other than 1 or 0 is kept as it is written.
            s.text = s.cell == "1" ? "TRUE" : s.cell == "0" ? "FALSE" : s.cell;
            break;
        case Xlsx_value::other:
            s.text = s.cell;
            break;
    }
}

void sheet_element_start(Xlsx_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    // The innermost state is tested first, since in_data and in_row stay true inside a cell. An
    // element counts only at its own level, so a row or c found elsewhere starts nothing.
    if (s.in_cell) {
        if (s.in_inline) {
            if (is_main(name, "rPh")) {
                ++s.phonetic;
            } else if (s.phonetic == 0 && is_main(name, "t")) {
                s.taking = true;
            }
        } else if (is_main(name, "is")) {
            s.in_inline = true;
            // An inline string is its runs' text, whatever else the cell holds.
            s.cell.clear();
        } else if (is_main(name, "v")) {
            // A cell of type inlineStr has its text in is, so a v in it is not taken. A formula's
            // f matches no branch, and its text is left out.
            s.taking = s.value != Xlsx_value::inline_string;
        }
    } else if (s.in_row) {
        if (is_main(name, "c")) {
            cell_start(s, attributes);
        }
    } else if (s.in_data) {
        if (is_main(name, "row")) {
            row_start(s, attributes);
        }
    } else if (is_main(name, "sheetData")) {
        s.in_data = true;
    }
}

void sheet_element_end(Xlsx_sheet& s, const XML_Char* name)
{
    if (s.in_cell) {
        if (is_main(name, "c")) {
            s.in_cell = false;
            // in_inline is reset here and not where is ends, so that a v after it in the same cell
            // cannot add to the text.
            s.in_inline = false;
            s.phonetic = 0;
            s.taking = false;
            // Runs when the cell ends, as the value's text and, for a shared string, its index are
            // complete only then.
            cell_text(s);
            // An empty cell adds no field, but the column below still moves past it, so the next
            // cell without a reference lands in the right place.
            if (!s.text.empty()) {
                add_field(*s.rows, s.cell_column, s.text, s.row);
            }
            s.column = s.cell_column + 1;
        } else if (is_main(name, "t") || is_main(name, "v")) {
            s.taking = false;
        } else if (is_main(name, "rPh")) {
            s.phonetic -= s.phonetic != 0 ? 1 : 0;
        }
    } else if (s.in_row) {
        if (is_main(name, "row")) {
            s.in_row = false;
            // The one place where this code pauses the sheet's parse: every cell of the row has
            // been added by then, and no cell is half read.
            if (end_row(*s.rows, s.row, 1)) {
                pause_xml_part(s.xml);
            }
        }
    } else if (s.in_data && is_main(name, "sheetData")) {
        s.in_data = false;
    }
}

void sheet_text(Xlsx_sheet& s, std::string_view text)
{
    // Drops what lies outside the wanted elements, such as the white space between tags and the
    // text of formulas.
    if (!s.taking) {
        return;
    }
    if (s.cell.size() + text.size() > kMaxLineBytes) {
        throw Class_file_error(s.row, "",
                               "a cell is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    s.cell += text;
}

// 16, which no hexadecimal digit can be, stands for a character that is not one.
unsigned hex_value(char c)
{
    if (is_digit(c)) {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return 16;
}

// The code unit of the escape _xHHHH_ at text[at], or 0x110000 for none.
unsigned escape_at(const std::string& text, std::size_t at)
{
    if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
        return 0x110000;
    }
    unsigned unit = 0;
    for (std::size_t i = at + 2; i != at + 6; ++i) {
        const unsigned h = hex_value(text[i]);
        if (h == 16) {
            return 0x110000;
        }
        unit = unit << 4 | h;
    }
    return unit;
}

// Takes a code point below 0x110000 that is not a surrogate, which its caller sees to. The first
// byte carries the length and the top bits, each later one six bits more: 0x20AC becomes E2 82 AC.
void put_utf8(std::string& out, unsigned c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void read_relations(Zip_archive& archive, Inflate_budget& budget, std::vector<Relation>& list)
{
    if (!has_part(archive, kRelationsPart)) {
        throw Class_file_error(0, "",
                               "the workbook has no part " + part_quoted(kRelationsPart) +
                                   ", which says where its sheets are");
    }
    Relations relations;
    Xml_part xml;
    open_xml_part(xml, archive, kRelationsPart, budget, &relations);
    // Set before the parse, as relation_start reaches the part's name through it when it refuses.
    relations.xml = &xml;
    XML_SetElementHandler(xml.parser.get(), xml_start<Relations, relation_start>, nullptr);
    parse_xml_part(xml, budget);
    // Handed over once the parse has returned; if it throws, the caller's list is left as it was.
    list = std::move(relations.list);
}

void read_styles(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                 const std::string& part)
{
    Styles styles;
    styles.percent = &sheet.percent_styles;
    Xml_part xml;
    open_xml_part(xml, archive, part, budget, &styles);
    styles.xml = &xml;
    XML_SetElementHandler(xml.parser.get(), xml_start<Styles, style_start>,
                          xml_end<Styles, style_end>);
    parse_xml_part(xml, budget);
}

void read_strings(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                  const std::string& part)
{
    Strings strings;
    strings.sheet = &sheet;
    Xml_part xml;
    open_xml_part(xml, archive, part, budget, &strings);
    strings.xml = &xml;
    XML_SetElementHandler(xml.parser.get(), xml_start<Strings, strings_start>,
                          xml_end<Strings, strings_end>);
    XML_SetCharacterDataHandler(xml.parser.get(), xml_text<Strings, strings_text>);
    parse_xml_part(xml, budget);
}

}  // namespace

// Goes over the text once and does not look again at what it has put out, so an escaped underscore
// protects what follows: "_x005F_x0041_" becomes "_x0041_", not "A". The result is never longer
// than the text, as 7 bytes give at most 3 and a pair's 14 give 4.
void decode_xlsx_escapes(std::string& text)
{
    // Most text holds no escape, and this spares it the copy.
    if (text.find("_x") == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i != text.size();) {
        unsigned c = escape_at(text, i);
        std::size_t used = 7;
        // A character above 0xFFFF is written as two escapes, a high surrogate and then a low one.
        // For _xD83D__xDE00_ that is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and all 14 bytes
        // are used.
        if (c >= 0xD800 && c <= 0xDBFF) {
            const unsigned low = escape_at(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                used = 14;
            } else {
                // Half a pair is no character and has no valid UTF-8, so its escape stays in the
                // text as written; a low half on its own is treated likewise below.
                c = 0x110000;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = 0x110000;
        }
        if (c == 0x110000) {
            // Moves on by one byte, not seven, as an escape may begin at the very next one:
            // "__x0041_" becomes "_A".
            out += text[i++];
            continue;
        }
        put_utf8(out, c);
        i += used;
    }
    text = std::move(out);
}

// Looks for a % that acts as a code. One inside quotes is plain text and one inside brackets
// belongs to a condition or colour, so 0"%" is no percentage and [Red]0% is. The first that counts
// settles it, whichever section of the format it is in.
bool is_percent_format(std::string_view code)
{
    bool quoted_text = false;
    bool bracketed = false;
    for (std::size_t i = 0; i != code.size(); ++i) {
        const char c = code[i];
        if (quoted_text) {
            quoted_text = c != '"';
        } else if (bracketed) {
            bracketed = c != ']';
        } else if (c == '"') {
            quoted_text = true;
        } else if (c == '[') {
            bracketed = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown, spaced or repeated, not read as a code
        } else if (c == '%') {
            return true;
        }
    }
    return false;
}

// Throws when the sheet cannot be found or is not one of cells. The parser is given the address of
// sheet, and sheet keeps that of rows, so both must stay where they are until the last step.
void open_xlsx_sheet(Xlsx_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                     const std::string& name, Csv_rows& rows)
{
    std::vector<Relation> relations;
    read_relations(archive, budget, relations);

    Sheet_choice choice;
    choice.wanted = &name;
    choice.relations = &relations;
    {
        Xml_part xml;
        open_xml_part(xml, archive, kWorkbookPart, budget, &choice);
        XML_SetElementHandler(xml.parser.get(), xml_start<Sheet_choice, sheet_start>, nullptr);
        parse_xml_part(xml, budget);
    }
    if (!choice.found) {
        refuse_unknown_sheet(name, choice.names);
    }
    const Relation* target = find_relation(relations, choice.id);
    // Happens when a sheet asked for by name has an id that no kept relationship bears; with no
    // name given, sheet_start has already found the relationship.
    if (target == nullptr) {
        throw Class_file_error(
            0, "", "the workbook does not say where its sheet " + quoted(choice.name) + " is");
    }
    if (target->kind != "worksheet") {
        throw Class_file_error(0, name,
                               "the sheet " + quoted(choice.name) + " is a " + target->kind +
                                   ", not a sheet of cells");
    }
    sheet.name = choice.name;
    const std::string sheet_part = part_name(target->target);

    // Styles are optional: without them no number is shown as a percentage.
    if (const Relation* styles = find_kind(relations, "styles")) {
        const std::string part = part_name(styles->target);
        if (has_part(archive, part)) {
            read_styles(sheet, archive, budget, part);
        }
    }
    // Without this part string_ends stays empty, and a cell that refers to a shared string is
    // refused in cell_text.
    if (const Relation* strings = find_kind(relations, "sharedStrings")) {
        const std::string part = part_name(strings->target);
        if (has_part(archive, part)) {
            read_strings(sheet, archive, budget, part);
        }
    }

    // Set before the handlers can run, as sheet_element_end writes fields through it.
    sheet.rows = &rows;
    open_xml_part(sheet.xml, archive, sheet_part, budget, &sheet);
    XML_Parser parser = sheet.xml.parser.get();
    XML_SetElementHandler(parser, xml_start<Xlsx_sheet, sheet_element_start>,
                          xml_end<Xlsx_sheet, sheet_element_end>);
    XML_SetCharacterDataHandler(parser, xml_text<Xlsx_sheet, sheet_text>);
}

// Moves the parse on with the handlers set by open_xlsx_sheet, which must have been called first.
// The row for a fault is worked out before the parser moves: between rows 4 and 5 it is 5.
bool step_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget)
{
    // A fault met between rows is the next row's.
    return step_xml_part(sheet.xml, budget, sheet.in_row ? sheet.row : sheet.row + 1);
}

}  // namespace fails_bench
