/*
 * Reads one table of an OpenDocument spreadsheet and writes its rows into a Csv_rows, a row at a
 * time. Two readers of content.xml, a scanner and expat, feed the same three functions,
 * ods_tag_start, ods_tag_end and ods_text, so a sheet comes out by the same rules whichever is at
 * work. Those functions keep their place as depths in Ods_sheet, where 0 means not inside such an
 * element. open_ods_sheet comes first: it checks the package, then reads up to the chosen table.
 * step_ods_sheet is then called until it returns false, and a row that is ready pauses the reader
 * so that it can be handed out before the next is written.
 */
#include "workbook/ods.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "exact/percent.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "text/line_frame.h"
#include "workbook/limits.h"

namespace fails_bench {

namespace {

// These are compared with the namespace a prefix resolves to, never with the prefix itself, so a
// file may bind them to prefixes of its own.
constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view kCalcExt =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
constexpr std::string_view kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kNumber = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
constexpr std::string_view kConfig = "urn:oasis:names:tc:opendocument:xmlns:config:1.0";

constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";

const std::string kContentPart = "content.xml";
const std::string kManifestPart = "META-INF/manifest.xml";
const std::string kMimetypePart = "mimetype";
const std::string kSettingsPart = "settings.xml";

// Past any number of styles a workbook has: content.xml's styles are kept in memory.
constexpr std::size_t kMaxOdsStyles = std::size_t{1} << 20;

// Past any count a sheet has, so that adding more never overflows.
constexpr std::uint64_t kCountCeiling = std::uint64_t{1} << 62;

// The sum, held at kCountCeiling. Taking the lesser of a and the ceiling first keeps the
// subtraction from wrapping: with a at the ceiling less 1 and b at 2, 2 > 1 and the ceiling is
// returned.
std::uint64_t add_counts(std::uint64_t a, std::uint64_t b)
{
    return b > kCountCeiling - std::min(a, kCountCeiling) ? kCountCeiling : a + b;
}

// The attribute's value on the tag, or nullptr.
std::optional<std::string_view> value_of(const Ods_attributes& a, Ods_attribute which)
{
    // The bit in present tells an attribute that is absent from one that is there with an empty
    // value; the slot in values means nothing until its bit is set.
    const auto k = static_cast<unsigned>(which);
    if ((a.present >> k & 1U) == 0) {
        return std::nullopt;
    }
    return view(a.values[k]);
}

// A repeat count, 1 when absent.
std::uint64_t repeat_count(const std::optional<std::string_view> text, std::uint64_t row)
{
    if (!text) {
        return 1;
    }
    const std::string_view t = *text;
    std::uint64_t n = 0;
    // Eighteen digits stay below 10^18, far under both kCountCeiling and what 64 bits hold. A
    // longer text may wrap n in the loop, but ok is already false and n is then not used.
    bool ok = !t.empty() && t.size() <= 18;
    for (const char c : t) {
        ok = ok && c >= '0' && c <= '9';
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // A count of 0 is refused along with an empty text, a sign or any other character, so callers
    // can rely on at least 1.
    if (!ok || n == 0) {
        throw Class_file_error(row, std::string(t),
                               "the repeat count " + quoted(t) + " is not one");
    }
    return n;
}

// Called before s.cell grows, so that a huge count of spaces is refused before memory is taken for
// it. Both places that lengthen s.cell come through here, which keeps its size within
// kMaxLineBytes and the subtraction below from wrapping.
void make_room(Ods_sheet& s, std::uint64_t bytes)
{
    if (bytes > kMaxLineBytes - s.cell.size()) {
        throw Class_file_error(s.row, "",
                               "a cell is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    // Each cell's text is built, covered or not, before it is written as many times as it
    // repeats: both count.
    spend_text(*s.rows, bytes, s.row);
}

void append_text(Ods_sheet& s, std::string_view text)
{
    make_room(s, text.size());
    s.cell += text;
}

// Takes two lookups: the cell style's name leads to its data style's name, and that is looked for
// among the percentage styles. Joining them here rather than while the styles are read lets the
// two kinds of style stand in either order in the part.
bool is_percent_style(const Ods_styles& styles, const std::optional<std::string_view> style)
{
    if (!style) {
        return false;
    }
    const auto data = styles.cell_data.find(*style);
    return data != styles.cell_data.end() && styles.percent_data.count(data->second) != 0;
}

// Clears what the cell before left and settles, from the tag alone, where this cell's text will
// come from. The text itself is made in cell_end, once the paragraphs have been read.
void cell_start(Ods_sheet& s, Ods_tag tag, const Ods_attributes& attributes)
{
    s.cell_depth = s.depth;
    s.cell_copies = repeat_count(value_of(attributes, Ods_attribute::columns_repeated), s.row);
    s.cell.clear();
    s.paragraphs = 0;
    s.paragraph_depth = 0;
    s.has_attribute = false;
    s.value = Ods_value::text;
    // A covered cell, hidden under a merged one, writes nothing, but its copies still count:
    // cell_end moves the column on by them, so the cells after it keep their places.
    if (tag == Ods_tag::covered_table_cell) {
        s.value = Ods_value::covered;
        return;
    }
    const std::optional<std::string_view> style = value_of(attributes, Ods_attribute::table_style);
    // A style on the cell itself decides alone, even when it is no percentage; the column's
    // default counts only for a cell without one. A column past those declared is no percent
    // column.
    s.percent_style = style.has_value() ? is_percent_style(s.styles, style)
                                        : s.column < s.percent_columns.size() &&
                                              s.percent_columns[static_cast<std::size_t>(s.column)];
    const std::optional<std::string_view> type = value_of(attributes, Ods_attribute::value_type);
    const std::optional<std::string_view> calc_type =
        value_of(attributes, Ods_attribute::calc_value_type);
    const bool formula = value_of(attributes, Ods_attribute::formula).has_value();
    // With no type, or with an error as the result, there is no value to take, and the paragraphs'
    // text, what the cell shows, stands for it.
    if (!type || (calc_type.has_value() && *calc_type == "error")) {
        // A spreadsheet saves a formula's value beside it; a program that writes workbooks
        // may not, leaving it to be worked out when one opens it.
        s.value = formula && !type ? Ods_value::no_value : Ods_value::text;
        return;
    }
    const std::string_view t = *type;
    std::optional<std::string_view> value;
    // The value attribute is taken rather than the paragraphs, which hold the number as displayed:
    // a cell of value 2.4567 that shows 2.5 is written as 2.4567.
    if (t == "float" || t == "currency") {
        value = value_of(attributes, Ods_attribute::value);
        s.value = Ods_value::attribute;
    } else if (t == "percentage") {
        value = value_of(attributes, Ods_attribute::value);
        s.value = Ods_value::percentage;
    } else if (t == "date") {
        value = value_of(attributes, Ods_attribute::date_value);
        s.value = Ods_value::date;
    } else if (t == "time") {
        value = value_of(attributes, Ods_attribute::time_value);
        s.value = Ods_value::time;
    } else if (t == "boolean") {
        value = value_of(attributes, Ods_attribute::boolean_value);
        s.value = Ods_value::boolean;
    } else if (t == "string") {
        value = value_of(attributes, Ods_attribute::string_value);
        s.value = Ods_value::attribute;
    }
    if (!value) {
        // The type promised a value that is not there. number is false just for the type string,
        // whose text usually stands in the paragraphs, so a string formula falls back on them. A
        // formula of another type becomes no_value, and a cell without a formula is read from its
        // paragraphs.
        const bool number = s.value != Ods_value::attribute || t != "string";
        s.value = formula && number ? Ods_value::no_value : Ods_value::text;
        return;
    }
    // Copied, since the tag's attributes are gone by the time cell_end makes the text from them.
    s.attribute = *value;
    s.has_attribute = true;
}

// An ISO 8601 duration as LibreOffice writes a time, PT12H30M00S, as 12:30:00; empty for
// any other.
std::string duration_text(const std::string& d)
{
    // PT1H05M00S is read as 1 up to H, 5 up to M and 0 up to S, and gives 01:05:00. The three
    // units must all be there and in that order, so PT30M gives the empty text. Hours are not
    // wrapped at 24: PT36H00M00S gives 36:00:00.
    unsigned long long part[3] = {0, 0, 0};
    std::size_t at = 2;
    if (d.compare(0, 2, "PT") != 0) {
        return "";
    }
    for (int i = 0; i != 3; ++i) {
        const char unit = "HMS"[i];
        const std::size_t end = d.find(unit, at);
        // At most nine characters stand before a unit, its fraction included, so a part stays
        // below 10^9 and cannot overflow.
        if (end == std::string::npos || end == at || end - at > 9) {
            return "";
        }
        std::string_view digits(d.data() + at, end - at);
        // The fraction is dropped, not rounded: 59.9 seconds are written as 59. The text must hold
        // no '.', which the CSV reader would take for a decimal mark.
        digits = digits.substr(0, digits.find('.'));
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return "";
            }
            part[i] = part[i] * 10 + static_cast<unsigned>(c - '0');
        }
        at = end + 1;
    }
    // Three parts of at most nine digits, two colons and the closing null make 30 bytes, which
    // fit.
    char text[40];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", part[0], part[1], part[2]);
    return text;
}

// What a cell holds that no score is, written with where it is.
void no_score(Ods_sheet& s, const std::string& what)
{
    // Relies on s.column still being the cell's first column, so it has to run before cell_end
    // moves the column past the copies.
    s.text = no_score_text(s.column, s.row, s.cell_copies, s.row_copies, what);
}

// The cell as it is written out, in s.text.
void cell_text(Ods_sheet& s)
{
    s.text.clear();
    switch (s.value) {
        case Ods_value::text:
            s.text = s.cell;
            break;
        case Ods_value::attribute:
            s.text = s.attribute;
            break;
        case Ods_value::percentage:
            // When the value cannot be turned into a percentage, it is written as it stands. The
            // assignment replaces whatever s.text holds by then.
            if (!append_percent(s.text, s.attribute)) {
                s.text = s.attribute;
            }
            break;
        case Ods_value::boolean:
            // A value other than true or false is not quoted, as it might hold a ',' or '.', which
            // this text must not.
            no_score(s, s.attribute == "true"    ? "the boolean TRUE"
                        : s.attribute == "false" ? "the boolean FALSE"
                                                 : "a boolean");
            return;
        case Ods_value::date:
            // Cut at the first ',' or '.', so the fraction of a second goes:
            // 2024-05-01T10:00:00.000 is written as 2024-05-01T10:00:00. A date without either is
            // kept whole.
            no_score(s, "the date " + s.attribute.substr(0, s.attribute.find_first_of(".,")));
            return;
        case Ods_value::time: {
            const std::string when = duration_text(s.attribute);
            no_score(s, when.empty() ? "a time" : "the time " + when);
            return;
        }
        case Ods_value::no_value:
            no_score(s, "formula with no value: open and save it");
            return;
        case Ods_value::covered:
            break;
    }
    // A cell of the type percentage is left out, as its text was made from its value. The check is
    // for text in a cell merely styled as a percentage, such as 0,5.
    if (s.percent_style && s.value != Ods_value::percentage && is_comma_number(s.text)) {
        no_score(s, "text in a percent cell");
    }
    escape_line_breaks(s.text);
}

// Writes the cell once for each column it repeats over, then moves the column past them. An empty
// cell writes nothing and just moves the column, so a long run of empty cells at a row's end costs
// no loop.
void cell_end(Ods_sheet& s)
{
    s.cell_depth = 0;
    cell_text(s);
    if (!s.text.empty()) {
        // Tested before the loop, so that a huge repeat is refused at once and not after thousands
        // of fields. From column 16380, 4 copies fit and 5 do not. The first test keeps the
        // subtraction in the second from wrapping.
        if (s.column >= kMaxSheetColumns || s.cell_copies > kMaxSheetColumns - s.column) {
            // add_field refuses it, with the column.
            add_field(*s.rows, kMaxSheetColumns, s.text, s.row);
        }
        for (std::uint64_t i = 0; i != s.cell_copies; ++i) {
            add_field(*s.rows, s.column + i, s.text, s.row);
        }
    }
    s.column = add_counts(s.column, s.cell_copies);
}

// Within a cell: its paragraphs, and what stands in them for spaces, tabs and breaks.
void cell_element_start(Ods_sheet& s, Ods_tag tag, const Ods_attributes& attributes)
{
    // Notes and drawings are anchored inside a cell but are not its text. Everything down to the
    // matching end tag is passed over, their own paragraphs included.
    if (tag == Ods_tag::annotation || tag == Ods_tag::draw) {
        s.skip_depth = s.depth;
    } else if (tag == Ods_tag::p || tag == Ods_tag::h) {
        // Paragraphs are joined by a line break, with none before the first. Those of "a" and "b"
        // make a, LF, b, and cell_text later writes the LF as an escape.
        if (s.paragraphs++ != 0) {
            append_text(s, "\n");
        }
        ++s.paragraph_depth;
    } else if (s.paragraph_depth != 0) {
        // A run of spaces is written as one element with a count, 1 when the count is absent.
        // Outside a paragraph these elements stand for nothing and are ignored.
        if (tag == Ods_tag::s) {
            const std::uint64_t n =
                repeat_count(value_of(attributes, Ods_attribute::spaces), s.row);
            make_room(s, n);
            s.cell.append(static_cast<std::size_t>(n), ' ');
        } else if (tag == Ods_tag::tab) {
            append_text(s, "\t");
        } else if (tag == Ods_tag::line_break) {
            append_text(s, "\n");
        }
    }
}

// content.xml's automatic styles: which tables are hidden, which cells show percentages.
void style_start(Ods_sheet& s, Ods_tag tag, const Ods_attributes& attributes)
{
    Ods_styles& st = s.styles;
    // Checked before the tag is taken, and a tag adds at most one entry, so the three together
    // never pass the limit. The fault is told at row 0, as no row has been read yet.
    if (st.hidden_tables.size() + st.percent_data.size() + st.cell_data.size() >= kMaxOdsStyles) {
        throw Class_file_error(0, "",
                               "the part " + part_quoted(kContentPart) + " holds more than " +
                                   std::to_string(kMaxOdsStyles) + " styles");
    }
    const std::optional<std::string_view> style = value_of(attributes, Ods_attribute::style_name);
    if (tag == Ods_tag::style) {
        const std::optional<std::string_view> family = value_of(attributes, Ods_attribute::family);
        // The name and family are kept because table-properties, a child of the style, does not
        // repeat them. ods_tag_end clears them at the style's end.
        st.style = style.has_value() ? *style : std::string_view();
        st.family = family.has_value() ? *family : std::string_view();
        const std::optional<std::string_view> data =
            value_of(attributes, Ods_attribute::data_style);
        // Style names are unique only within a family, so a column's or a row's style of the same
        // name must not replace a cell's.
        if (data.has_value() && st.family == "table-cell") {
            st.cell_data[st.style] = *data;
        }
    } else if (tag == Ods_tag::table_properties && st.family == "table") {
        const std::optional<std::string_view> display =
            value_of(attributes, Ods_attribute::display);
        if (display.has_value() && *display == "false") {
            st.hidden_tables.insert(st.style);
        }
    } else if (tag == Ods_tag::percentage_style && style.has_value()) {
        st.percent_data.emplace(*style);
    }
}

// Whether the table is the one to read, and why, by its name and whether it is hidden.
bool is_chosen(Ods_sheet& s, std::string_view name, bool hidden)
{
    // Each table is counted, chosen or not, so place is its position from 0. A name asked for
    // decides alone, and so does wanted_index, which open_ods_sheet sets for a second reading.
    const std::uint64_t place = s.tables++;
    if (!s.wanted.empty()) {
        return s.wanted == name;
    }
    if (s.wanted_index != std::numeric_limits<std::uint64_t>::max()) {
        return place == s.wanted_index;
    }
    if (place == 0) {
        s.first_name = name;
        s.first_hidden = hidden;
    }
    // Take a workbook that opens on B. With A and B visible, A is noted as first_visible and
    // refused, then B is chosen. With B hidden, the search reaches the end of the part and A is
    // left to the second reading. With a hidden B placed first, the next visible table is chosen
    // in the same reading. active_hidden makes just the first table of that name count.
    if (!s.active.empty() && name == s.active && !s.active_hidden) {
        if (!hidden) {
            s.pick.reason = place == 0 ? Sheet_reason::first : Sheet_reason::opened_on;
            return true;
        }
        s.active_hidden = true;
        s.pick.hidden = s.active;
        s.pick.hidden_opened_on = place != 0;
        // The first visible table, if it came before, is read on a second reading.
        return false;
    }
    if (hidden || s.first_visible != std::numeric_limits<std::uint64_t>::max()) {
        return false;
    }
    s.first_visible = place;
    // Until the table the workbook opens on is met, the first visible one may not be read.
    if (!s.active.empty() && !s.active_hidden) {
        return false;
    }
    s.pick.reason =
        s.active_hidden || s.first_hidden ? Sheet_reason::first_visible : Sheet_reason::first;
    // When the table opened on was hidden, pick.hidden already names it and is left alone.
    if (!s.active_hidden && s.first_hidden) {
        s.pick.hidden = s.first_name;
    }
    return true;
}

// A table:table-column: the default style of the columns it stands for.
void column_start(Ods_sheet& s, const Ods_attributes& attributes)
{
    const std::uint64_t copies =
        repeat_count(value_of(attributes, Ods_attribute::columns_repeated), 0);
    const bool percent =
        is_percent_style(s.styles, value_of(attributes, Ods_attribute::column_style));
    // Clipped to the last column a sheet may have, since a column element may repeat any number of
    // times: after 2 columns, a repeat of 16384 adds 16382.
    const std::uint64_t room =
        kMaxSheetColumns - std::min<std::uint64_t>(s.percent_columns.size(), kMaxSheetColumns);
    s.percent_columns.insert(s.percent_columns.end(),
                             static_cast<std::size_t>(std::min(copies, room)), percent);
}

// Before the table: the styles, then the tables until the one to read; true once it is
// found.
bool before_table_start(Ods_sheet& s, Ods_tag tag, const Ods_attributes& attributes)
{
    // The styles come before the tables in content.xml, so hidden_tables is complete by the time a
    // table's style is looked up in it.
    if (s.styles_depth != 0) {
        style_start(s, tag, attributes);
    } else if (tag == Ods_tag::automatic_styles) {
        s.styles_depth = s.depth;
    } else if (s.sheets_depth == 0) {
        if (tag == Ods_tag::spreadsheet) {
            s.sheets_depth = s.depth;
        }
    } else if (s.depth == s.sheets_depth + 1 && tag == Ods_tag::table) {
        const std::optional<std::string_view> table =
            value_of(attributes, Ods_attribute::table_name);
        const std::optional<std::string_view> style =
            value_of(attributes, Ods_attribute::table_style);
        const std::string_view n = table.has_value() ? *table : std::string_view();
        const bool hidden = style.has_value() && s.styles.hidden_tables.count(*style) != 0;
        // Noted before the choice is made, so that refusing an unknown name has the names of the
        // tables met.
        note_sheet(s.names, n);
        if (is_chosen(s, n, hidden)) {
            s.found = true;
            s.name = n;
            s.table_depth = s.depth;
            return true;
        }
    }
    return false;
}

// Whether the text at hand is the cell's.
bool taking_text(const Ods_sheet& s)
{
    // White space between the tags of a row or cell falls outside a paragraph and is dropped here.
    // The scanner asks the same question through scan_taking.
    return s.cell_depth != 0 && s.skip_depth == 0 && s.paragraph_depth != 0 &&
           s.value != Ods_value::covered;
}

// Whether expat's event at hand is one the scanner has already read.
bool passed_over(const Ods_sheet& s)
{
    // The scanner's events have already moved the depths, the column and the row; taking them
    // again from expat would count them twice. An offset of 0 means there are none to pass over.
    return s.passed_over != 0 && xml_event_before(s.xml, s.passed_over);
}

// The namespace and the local part of expat's expanded name.
Ods_namespace name_namespace(const XML_Char* name, std::string_view& local)
{
    const std::string_view n(name);
    // The namespace and the local name are joined by a space, and the last one is the divider. A
    // name without a space has no namespace.
    const std::size_t at = n.rfind(' ');
    if (at == std::string_view::npos) {
        local = n;
        return Ods_namespace::none;
    }
    local = n.substr(at + 1);
    return ods_namespace(n.substr(0, at));
}

Ods_tag tag_of(const XML_Char* name)
{
    std::string_view local;
    const Ods_namespace ns = name_namespace(name, local);
    return ods_tag(ns, local);
}

void content_start(Ods_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    if (passed_over(s)) {
        return;
    }
    Ods_attributes a;
    // expat hands the attributes as names and values in turn, ended by a null pointer.
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
        std::string_view local;
        const Ods_namespace ns = name_namespace(at[0], local);
        take_ods_attribute(a, ns, local, at[1]);
    }
    // True means that the chosen table has just begun. Pausing here lets find_table stop before
    // the table's rows are read.
    if (ods_tag_start(s, tag_of(name), a)) {
        pause_xml_part(s.xml);
    }
}

// Pauses when a row is ready or the table has ended. Csv_rows holds one row at a time, so the
// parser must not run on into the next before this one is handed out.
void content_end(Ods_sheet& s, const XML_Char* name)
{
    if (!passed_over(s) && ods_tag_end(s, tag_of(name))) {
        pause_xml_part(s.xml);
    }
}

void content_text(Ods_sheet& s, std::string_view text)
{
    if (!passed_over(s)) {
        ods_text(s, text);
    }
}

// The scanner's reader of content.xml: the same handlers, with the namespaces it resolved.
unsigned char scan_kind(std::string_view uri)
{
    return static_cast<unsigned char>(ods_namespace(uri));
}

// Undoes what scan_kind did: a kind is an Ods_namespace held in a byte. The tag is returned as a
// byte too, and scan_end turns its code back into an Ods_tag without looking the name up again.
unsigned char scan_start(void* owner, const Xml_scan_tag& tag, bool& pause)
{
    Ods_attributes a;
    for (std::size_t k = 0; k != tag.count; ++k) {
        const Xml_scan_attribute& at = tag.attributes[k];
        take_ods_attribute(a, static_cast<Ods_namespace>(at.kind), view(at.local), view(at.value));
    }
    const Ods_tag known = ods_tag(static_cast<Ods_namespace>(tag.kind), view(tag.local));
    pause = ods_tag_start(*static_cast<Ods_sheet*>(owner), known, a);
    return static_cast<unsigned char>(known);
}

bool scan_end(void* owner, unsigned char code)
{
    return ods_tag_end(*static_cast<Ods_sheet*>(owner), static_cast<Ods_tag>(code));
}

bool scan_taking(void* owner)
{
    return taking_text(*static_cast<const Ods_sheet*>(owner));
}

void scan_text(void* owner, std::string_view text)
{
    ods_text(*static_cast<Ods_sheet*>(owner), text);
}

// Needs sheet.archive, which find_table sets before either reader is opened. The handlers are
// given the sheet's address and write into it as the part is parsed.
void open_content_xml(Ods_sheet& sheet, const Inflate_budget& budget)
{
    open_xml_part(sheet.xml, *sheet.archive, kContentPart, budget, &sheet,
                  Xml_handlers{xml_start<Ods_sheet, content_start>, xml_end<Ods_sheet, content_end>,
                               xml_text<Ods_sheet, content_text>});
}

Scan_step scan_content(Ods_sheet& sheet, Inflate_budget& budget)
{
    const Xml_scan_reader reader{&sheet, scan_kind, scan_start, scan_end, scan_taking, scan_text};
    return step_xml_scan(sheet.scan, reader, budget);
}

// Reads content.xml on by a step of the reader at hand, where a fault is told at line;
// false once the part is read to its end.
bool step_content(Ods_sheet& sheet, Inflate_budget& budget, std::uint64_t line)
{
    return step_handing_over(sheet, budget, line, scan_content, open_content_xml);
}

// Whether the manifest says a part is encrypted.
struct Manifest {
    bool encrypted = false;
};

void manifest_start(Manifest& m, const XML_Char* name, const XML_Char** /*attributes*/)
{
    // Once set it stays set: a single encrypted part is enough to refuse the workbook.
    m.encrypted = m.encrypted || has_name(name, kManifest, "encryption-data");
}

void check_package(Zip_archive& archive, Inflate_budget& budget)
{
    // A package without this part is let through; the type is checked only where it is stated.
    if (has_part(archive, kMimetypePart)) {
        Zip_part part = open_part(archive, kMimetypePart, budget);
        char type[128];
        std::size_t n = 0;
        // A read may give fewer bytes than asked for, so reading goes on until the buffer is full
        // or the part ends.
        while (n != sizeof type) {
            const std::size_t got = read_part(part, budget, type + n, sizeof type - n);
            if (got == 0) {
                break;
            }
            n += got;
        }
        read_part_to_end(part, budget);
        const std::string_view t(type, n);
        // Compared as a prefix, so a spreadsheet template, whose type goes on with -template, is
        // accepted too. A shorter text cannot match.
        if (t.substr(0, kSpreadsheetType.size()) != kSpreadsheetType) {
            throw Class_file_error(0, "",
                                   "the workbook is an OpenDocument file of the type " + quoted(t) +
                                       ", not a spreadsheet");
        }
    }
    // Comes before content.xml is read: an encrypted part is not XML, and would be refused with a
    // message that says nothing of a password.
    if (has_part(archive, kManifestPart)) {
        Manifest manifest;
        parse_xml_part(archive, kManifestPart, budget, &manifest,
                       Xml_handlers{xml_start<Manifest, manifest_start>, nullptr, nullptr});
        if (manifest.encrypted) {
            throw Class_file_error(0, "", "the workbook is encrypted: save it without a password");
        }
    }
}

// settings.xml: the table the workbook opens on, its first view's ActiveTable.
struct Settings {
    std::string active;
    bool taking = false;
    bool found = false;
};

void settings_start(Settings& s, const XML_Char* name, const XML_Char** attributes)
{
    const XML_Char* item = attribute(attributes, kConfig, "name");
    // Just the first ActiveTable is taken; found shuts out those of any later views.
    if (!s.found && has_name(name, kConfig, "config-item") && item != nullptr &&
        std::string_view(item) == "ActiveTable") {
        s.taking = true;
    }
}

void settings_end(Settings& s, const XML_Char* /*name*/)
{
    // Runs at each end tag, but found changes only if an item was being taken, so the first end
    // tag after its start closes it.
    s.found = s.found || s.taking;
    s.taking = false;
}

void settings_text(Settings& s, std::string_view text)
{
    if (s.taking) {
        if (s.active.size() + text.size() > kMaxLineBytes) {
            throw Class_file_error(
                0, "", "the part " + part_quoted(kSettingsPart) + " names a table longer than any");
        }
        // Appended, as the parser may hand over one text in several pieces.
        s.active += text;
    }
}

std::string active_table(Zip_archive& archive, Inflate_budget& budget)
{
    Settings settings;
    if (has_part(archive, kSettingsPart)) {
        parse_xml_part(
            archive, kSettingsPart, budget, &settings,
            Xml_handlers{xml_start<Settings, settings_start>, xml_end<Settings, settings_end>,
                         xml_text<Settings, settings_text>});
    }
    // Empty when the part or the item is not there, and is_chosen then settles for the first
    // visible table.
    return settings.active;
}

// Reads content.xml from its start to the table chosen, or to its end.
void find_table(Ods_sheet& sheet, Zip_archive& archive, Inflate_budget& budget)
{
    // Clears what belongs to one reading and leaves what the first has learnt: the styles,
    // first_visible, active_hidden and the pick. Without the reset of tables, places in a second
    // reading would not match wanted_index. Both readings draw on the same budget.
    sheet.xml = Xml_part{};
    sheet.scan = Xml_scan{};
    sheet.passed_over = 0;
    sheet.depth = 0;
    sheet.sheets_depth = 0;
    sheet.styles_depth = 0;
    sheet.tables = 0;
    sheet.names = Sheet_names{};
    sheet.archive = &archive;
    sheet.scanning = sheet.reader == Sheet_reader::scanner;
    if (sheet.scanning) {
        open_xml_scan(sheet.scan, archive, kContentPart, budget);
    } else {
        open_content_xml(sheet, budget);
    }
    while (!sheet.found && step_content(sheet, budget, 0)) {
    }
}

}  // namespace

void open_ods_sheet(Ods_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                    const std::string& name, Csv_rows& rows, Sheet_reader reader)
{
    check_package(archive, budget);
    sheet.reader = reader;
    sheet.wanted = name;
    // The sheet keeps pointers to rows and to the archive, so both must outlive its steps.
    sheet.rows = &rows;
    if (name.empty()) {
        sheet.active = active_table(archive, budget);
    }
    find_table(sheet, archive, budget);
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    // With A hidden, B visible and a workbook that opens on a name not there, the first reading
    // ends with first_visible at 1 and nothing chosen. The second takes place 1, with the reason
    // first_visible and A as the hidden table.
    if (!sheet.found && name.empty() && sheet.first_visible != kNone) {
        // The first visible table came before the one the workbook opens on, which is
        // hidden or not there: it is read from a second reading of the part.
        sheet.wanted_index = sheet.first_visible;
        sheet.pick.reason = sheet.active_hidden || sheet.first_hidden ? Sheet_reason::first_visible
                                                                      : Sheet_reason::first;
        if (!sheet.active_hidden && sheet.first_hidden) {
            sheet.pick.hidden = sheet.first_name;
        }
        find_table(sheet, archive, budget);
    }
    if (!sheet.found) {
        // No name was asked for and there are tables, yet not one was visible.
        if (name.empty() && sheet.tables != 0) {
            refuse_hidden_sheets();
        }
        refuse_unknown_sheet(name, sheet.names);
    }
}

bool step_ods_sheet(Ods_sheet& sheet, Inflate_budget& budget)
{
    // ended is tested again because the step itself may have reached the table's end. True asks
    // for another call, and does not promise that a row is ready.
    if (!sheet.ended && step_content(sheet, budget, sheet.row) && !sheet.ended) {
        return true;
    }
    // The rest of the part is not parsed, but read, so that its CRC-32 is checked.
    if (!sheet.drained) {
        // Set before reading, so that further calls return false without reading again.
        sheet.drained = true;
        if (sheet.scanning && !sheet.scan.part_ended) {
            read_part_to_end(sheet.scan.zip, budget);
        } else if (!sheet.scanning && !sheet.xml.done) {
            read_part_to_end(sheet.xml.zip, budget);
        }
    }
    return false;
}

Ods_namespace ods_namespace(std::string_view uri)
{
    static constexpr struct {
        std::string_view uri;
        Ods_namespace ns;
    } kNamespaces[] = {{kTable, Ods_namespace::table}, {kOffice, Ods_namespace::office},
                       {kText, Ods_namespace::text},   {kCalcExt, Ods_namespace::calcext},
                       {kStyle, Ods_namespace::style}, {kNumber, Ods_namespace::number},
                       {kDraw, Ods_namespace::draw}};
    for (const auto& k : kNamespaces) {
        if (k.uri == uri) {
            return k.ns;
        }
    }
    // The manifest's and the settings' namespaces fall under other; their handlers compare names
    // with has_name instead.
    return uri.empty() ? Ods_namespace::none : Ods_namespace::other;
}

Ods_tag ods_tag(Ods_namespace ns, std::string_view local)
{
    static constexpr struct {
        std::string_view local;
        Ods_namespace ns;
        Ods_tag tag;
    } kTags[] = {{"table-cell", Ods_namespace::table, Ods_tag::table_cell},
                 {"p", Ods_namespace::text, Ods_tag::p},
                 {"table-row", Ods_namespace::table, Ods_tag::table_row},
                 {"covered-table-cell", Ods_namespace::table, Ods_tag::covered_table_cell},
                 {"s", Ods_namespace::text, Ods_tag::s},
                 {"h", Ods_namespace::text, Ods_tag::h},
                 {"tab", Ods_namespace::text, Ods_tag::tab},
                 {"line-break", Ods_namespace::text, Ods_tag::line_break},
                 {"table-column", Ods_namespace::table, Ods_tag::table_column},
                 {"table", Ods_namespace::table, Ods_tag::table},
                 {"annotation", Ods_namespace::office, Ods_tag::annotation},
                 {"spreadsheet", Ods_namespace::office, Ods_tag::spreadsheet},
                 {"automatic-styles", Ods_namespace::office, Ods_tag::automatic_styles},
                 {"style", Ods_namespace::style, Ods_tag::style},
                 {"table-properties", Ods_namespace::style, Ods_tag::table_properties},
                 {"percentage-style", Ods_namespace::number, Ods_tag::percentage_style}};
    // Any element of the drawing namespace is the one tag draw, whatever its local name, so that
    // cell_element_start passes over every kind of shape.
    if (ns == Ods_namespace::draw) {
        return Ods_tag::draw;
    }
    for (const auto& k : kTags) {
        if (k.ns == ns && k.local == local) {
            return k.tag;
        }
    }
    return Ods_tag::other;
}

void take_ods_attribute(Ods_attributes& attributes, Ods_namespace ns, std::string_view local,
                        std::string_view value)
{
    using A = Ods_attribute;
    // The local name is not enough: value-type stands in both office and calcext, and name in both
    // table and style, each with a meaning of its own.
    static constexpr struct {
        std::string_view local;
        Ods_namespace ns;
        Ods_attribute attribute;
    } kAttributes[] = {{"value-type", Ods_namespace::office, A::value_type},
                       {"value", Ods_namespace::office, A::value},
                       {"value-type", Ods_namespace::calcext, A::calc_value_type},
                       {"number-columns-repeated", Ods_namespace::table, A::columns_repeated},
                       {"style-name", Ods_namespace::table, A::table_style},
                       {"number-rows-repeated", Ods_namespace::table, A::rows_repeated},
                       {"formula", Ods_namespace::table, A::formula},
                       {"c", Ods_namespace::text, A::spaces},
                       {"date-value", Ods_namespace::office, A::date_value},
                       {"time-value", Ods_namespace::office, A::time_value},
                       {"boolean-value", Ods_namespace::office, A::boolean_value},
                       {"string-value", Ods_namespace::office, A::string_value},
                       {"name", Ods_namespace::table, A::table_name},
                       {"display", Ods_namespace::table, A::display},
                       {"default-cell-style-name", Ods_namespace::table, A::column_style},
                       {"name", Ods_namespace::style, A::style_name},
                       {"family", Ods_namespace::style, A::family},
                       {"data-style-name", Ods_namespace::style, A::data_style}};
    if (ns == Ods_namespace::none || ns == Ods_namespace::other) {
        return;
    }
    for (const auto& k : kAttributes) {
        if (k.ns == ns && k.local == local) {
            // The enumerator's number is both the index in values and the bit in present, as
            // value_of reads them, so it must stay below the number of bits in an unsigned.
            const auto at = static_cast<unsigned>(k.attribute);
            attributes.values[at] = span_of(value);
            attributes.present |= 1U << at;
            return;
        }
    }
}

bool ods_tag_start(Ods_sheet& s, Ods_tag tag, const Ods_attributes& attributes)
{
    // Counted for each start tag, even one that is then ignored, because ods_tag_end lowers it for
    // each end tag.
    ++s.depth;
    if (!s.found) {
        return before_table_start(s, tag, attributes);
    }
    if (s.ended || s.skip_depth != 0) {
        return false;
    }
    if (s.cell_depth != 0) {
        // A covered cell is empty, whatever it holds.
        if (s.value != Ods_value::covered) {
            cell_element_start(s, tag, attributes);
        }
    } else if (s.row_depth != 0) {
        // Only a row's direct children are its cells.
        if (s.depth == s.row_depth + 1 &&
            (tag == Ods_tag::table_cell || tag == Ods_tag::covered_table_cell)) {
            cell_start(s, tag, attributes);
        }
    } else if (tag == Ods_tag::table_row) {
        s.row_depth = s.depth;
        s.column = 0;
        // Read at the row's start, since the text of a cell that holds no score names the rows it
        // repeats over.
        s.row_copies = repeat_count(value_of(attributes, Ods_attribute::rows_repeated), s.row);
    } else if (tag == Ods_tag::table_column) {
        column_start(s, attributes);
    }
    return false;
}

bool ods_tag_end(Ods_sheet& s, Ods_tag tag)
{
    // The depth of the element that ends, the same number its start tag was given: a row begun at
    // depth 5 set row_depth to 5, and its end finds 5 here.
    const unsigned depth = s.depth--;
    if (depth == s.styles_depth) {
        s.styles_depth = 0;
    } else if (s.styles_depth != 0 && tag == Ods_tag::style) {
        s.styles.style.clear();
        s.styles.family.clear();
    }
    if (!s.found || s.ended) {
        return false;
    }
    // Tested before the cell, so that the end of a paragraph inside a note does not lower the
    // paragraph_depth of the cell around it.
    if (s.skip_depth != 0) {
        s.skip_depth = depth == s.skip_depth ? 0 : s.skip_depth;
    } else if (s.cell_depth != 0) {
        if (depth == s.cell_depth) {
            cell_end(s);
        } else if (tag == Ods_tag::p || tag == Ods_tag::h) {
            --s.paragraph_depth;
        }
    } else if (s.row_depth != 0) {
        if (depth == s.row_depth) {
            s.row_depth = 0;
            const bool ready = end_row(*s.rows, s.row, s.row_copies);
            // The next row's number counts the copies: after row 3 repeated 4 times comes row 7.
            // end_row must have had the old number first. An empty row moves the number too, but
            // returns false and causes no pause.
            s.row = add_counts(s.row, s.row_copies);
            return ready;
        }
    } else if (depth == s.table_depth) {
        s.ended = true;
        return true;
    }
    return false;
}

// One run of text may come in several calls, so each piece is added to the cell.
void ods_text(Ods_sheet& s, std::string_view text)
{
    if (taking_text(s)) {
        append_text(s, text);
    }
}

}  // namespace fails_bench
