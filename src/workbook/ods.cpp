#include "workbook/ods.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "exact/percent.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "text/line_frame.h"
#include "workbook/limits.h"

namespace fails_bench {

namespace {

constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view kCalcExt =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";

const std::string kContentPart = "content.xml";
const std::string kManifestPart = "META-INF/manifest.xml";
const std::string kMimetypePart = "mimetype";

// Past any count a sheet has, so that adding more never overflows.
constexpr std::uint64_t kCountCeiling = std::uint64_t{1} << 62;

std::uint64_t add_counts(std::uint64_t a, std::uint64_t b)
{
    return b > kCountCeiling - std::min(a, kCountCeiling) ? kCountCeiling : a + b;
}

// A repeat count, 1 when absent.
std::uint64_t repeat_count(const XML_Char* text, std::uint64_t row)
{
    if (text == nullptr) {
        return 1;
    }
    const std::string_view t(text);
    std::uint64_t n = 0;
    bool ok = !t.empty() && t.size() <= 18;
    for (const char c : t) {
        ok = ok && c >= '0' && c <= '9';
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!ok || n == 0) {
        throw Class_file_error(row, text, "the repeat count " + quoted(t) + " is not one");
    }
    return n;
}

void make_room(const Ods_sheet& s, std::uint64_t bytes)
{
    if (bytes > kMaxLineBytes - s.cell.size()) {
        throw Class_file_error(s.row, "",
                               "a cell is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
}

void append_text(Ods_sheet& s, std::string_view text)
{
    make_room(s, text.size());
    s.cell += text;
}

void cell_start(Ods_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    s.cell_depth = s.depth;
    s.cell_copies = repeat_count(attribute(attributes, kTable, "number-columns-repeated"), s.row);
    s.cell.clear();
    s.paragraphs = 0;
    s.paragraph_depth = 0;
    s.has_attribute = false;
    s.value = Ods_value::text;
    if (has_name(name, kTable, "covered-table-cell")) {
        s.value = Ods_value::covered;
        return;
    }
    const XML_Char* type = attribute(attributes, kOffice, "value-type");
    const XML_Char* calc_type = attribute(attributes, kCalcExt, "value-type");
    if (type == nullptr || (calc_type != nullptr && std::string_view(calc_type) == "error")) {
        return;
    }
    const std::string_view t(type);
    const XML_Char* value = nullptr;
    if (t == "float" || t == "currency") {
        value = attribute(attributes, kOffice, "value");
        s.value = Ods_value::attribute;
    } else if (t == "percentage") {
        value = attribute(attributes, kOffice, "value");
        s.value = Ods_value::percentage;
    } else if (t == "date") {
        value = attribute(attributes, kOffice, "date-value");
        s.value = Ods_value::attribute;
    } else if (t == "time") {
        value = attribute(attributes, kOffice, "time-value");
        s.value = Ods_value::attribute;
    } else if (t == "boolean") {
        value = attribute(attributes, kOffice, "boolean-value");
        s.value = Ods_value::boolean;
    } else if (t == "string") {
        value = attribute(attributes, kOffice, "string-value");
        s.value = Ods_value::attribute;
    }
    if (value == nullptr) {
        s.value = Ods_value::text;
        return;
    }
    s.attribute = value;
    s.has_attribute = true;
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
            if (!append_percent(s.text, s.attribute)) {
                s.text = s.attribute;
            }
            break;
        case Ods_value::boolean:
            s.text = s.attribute == "true"    ? "TRUE"
                     : s.attribute == "false" ? "FALSE"
                                              : s.attribute;
            break;
        case Ods_value::covered:
            break;
    }
}

void cell_end(Ods_sheet& s)
{
    s.cell_depth = 0;
    cell_text(s);
    if (!s.text.empty()) {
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
void cell_element_start(Ods_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    if (has_name(name, kOffice, "annotation") || in_namespace(name, kDraw)) {
        s.skip_depth = s.depth;
    } else if (has_name(name, kText, "p") || has_name(name, kText, "h")) {
        if (s.paragraphs++ != 0) {
            append_text(s, "\n");
        }
        ++s.paragraph_depth;
    } else if (s.paragraph_depth != 0) {
        if (has_name(name, kText, "s")) {
            const std::uint64_t n = repeat_count(attribute(attributes, kText, "c"), s.row);
            make_room(s, n);
            s.cell.append(static_cast<std::size_t>(n), ' ');
        } else if (has_name(name, kText, "tab")) {
            append_text(s, "\t");
        } else if (has_name(name, kText, "line-break")) {
            append_text(s, "\n");
        }
    }
}

void element_start(Ods_sheet& s, const XML_Char* name, const XML_Char** attributes)
{
    ++s.depth;
    if (!s.found) {
        if (s.sheets_depth == 0) {
            if (has_name(name, kOffice, "spreadsheet")) {
                s.sheets_depth = s.depth;
            }
        } else if (s.depth == s.sheets_depth + 1 && has_name(name, kTable, "table")) {
            const XML_Char* table = attribute(attributes, kTable, "name");
            const std::string_view n = table != nullptr ? table : "";
            note_sheet(s.names, n);
            if (s.wanted.empty() || s.wanted == n) {
                s.found = true;
                s.name = n;
                s.table_depth = s.depth;
                pause_xml_part(s.xml);
            }
        }
        return;
    }
    if (s.ended || s.skip_depth != 0) {
        return;
    }
    if (s.cell_depth != 0) {
        cell_element_start(s, name, attributes);
    } else if (s.row_depth != 0) {
        if (s.depth == s.row_depth + 1 && (has_name(name, kTable, "table-cell") ||
                                           has_name(name, kTable, "covered-table-cell"))) {
            cell_start(s, name, attributes);
        }
    } else if (has_name(name, kTable, "table-row")) {
        s.row_depth = s.depth;
        s.column = 0;
        s.row_copies = repeat_count(attribute(attributes, kTable, "number-rows-repeated"), s.row);
    }
}

void element_end(Ods_sheet& s, const XML_Char* name)
{
    const unsigned depth = s.depth--;
    if (!s.found || s.ended) {
        return;
    }
    if (s.skip_depth != 0) {
        s.skip_depth = depth == s.skip_depth ? 0 : s.skip_depth;
    } else if (s.cell_depth != 0) {
        if (depth == s.cell_depth) {
            cell_end(s);
        } else if (has_name(name, kText, "p") || has_name(name, kText, "h")) {
            --s.paragraph_depth;
        }
    } else if (s.row_depth != 0) {
        if (depth == s.row_depth) {
            s.row_depth = 0;
            const bool ready = end_row(*s.rows, s.row, s.row_copies);
            s.row = add_counts(s.row, s.row_copies);
            if (ready) {
                pause_xml_part(s.xml);
            }
        }
    } else if (depth == s.table_depth) {
        s.ended = true;
        pause_xml_part(s.xml);
    }
}

void text(Ods_sheet& s, std::string_view t)
{
    if (s.cell_depth != 0 && s.skip_depth == 0 && s.paragraph_depth != 0) {
        append_text(s, t);
    }
}

// Whether the manifest says a part is encrypted.
struct Manifest {
    bool encrypted = false;
};

void manifest_start(Manifest& m, const XML_Char* name, const XML_Char** /*attributes*/)
{
    m.encrypted = m.encrypted || has_name(name, kManifest, "encryption-data");
}

void check_package(Zip_archive& archive, Inflate_budget& budget)
{
    if (has_part(archive, kMimetypePart)) {
        Zip_part part = open_part(archive, kMimetypePart, budget);
        char type[128];
        std::size_t n = 0;
        while (n != sizeof type) {
            const std::size_t got = read_part(part, budget, type + n, sizeof type - n);
            if (got == 0) {
                break;
            }
            n += got;
        }
        const std::string_view t(type, n);
        if (t.substr(0, kSpreadsheetType.size()) != kSpreadsheetType) {
            throw Class_file_error(0, "",
                                   "the workbook is an OpenDocument file of the type " + quoted(t) +
                                       ", not a spreadsheet");
        }
    }
    if (has_part(archive, kManifestPart)) {
        Manifest manifest;
        parse_xml_part(archive, kManifestPart, budget, &manifest,
                       Xml_handlers{xml_start<Manifest, manifest_start>, nullptr, nullptr});
        if (manifest.encrypted) {
            throw Class_file_error(0, "", "the workbook is encrypted: save it without a password");
        }
    }
}

}  // namespace

void open_ods_sheet(Ods_sheet& sheet, Zip_archive& archive, Inflate_budget& budget,
                    const std::string& name, Csv_rows& rows)
{
    check_package(archive, budget);
    sheet.wanted = name;
    sheet.rows = &rows;
    open_xml_part(sheet.xml, archive, kContentPart, budget, &sheet,
                  Xml_handlers{xml_start<Ods_sheet, element_start>, xml_end<Ods_sheet, element_end>,
                               xml_text<Ods_sheet, text>});
    while (!sheet.found && step_xml_part(sheet.xml, budget, 0)) {
    }
    if (!sheet.found) {
        refuse_unknown_sheet(name, sheet.names);
    }
}

bool step_ods_sheet(Ods_sheet& sheet, Inflate_budget& budget)
{
    return !sheet.ended && step_xml_part(sheet.xml, budget, sheet.row) && !sheet.ended;
}

}  // namespace fails_bench
