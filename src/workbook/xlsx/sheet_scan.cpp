#include "workbook/xlsx/sheet_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "workbook/xlsx/sheet.h"
#include "workbook/xlsx/spreadsheetml.h"

namespace fails_bench {

namespace {

// SpreadsheetML's namespace, in either of its versions.
constexpr unsigned char kSpreadsheetKind = 2;

unsigned char namespace_kind(std::string_view uri)
{
    return is_spreadsheet_namespace(uri) ? kSpreadsheetKind : kXmlOtherNamespace;
}

unsigned char tag_start(void* owner, const Xml_scan_tag& tag, bool& /*pause*/)
{
    const Xlsx_tag known =
        tag.kind == kSpreadsheetKind ? xlsx_tag(view(tag.local)) : Xlsx_tag::other;
    if (known != Xlsx_tag::other) {
        // A row's or a cell's place and type are in attributes outside any namespace.
        Xlsx_tag_attributes placing;
        for (std::size_t k = 0; k != tag.count; ++k) {
            const Xml_scan_attribute& a = tag.attributes[k];
            if (a.kind != kXmlNoNamespace) {
                continue;
            }
            const std::string_view local = view(a.local);
            if (local == "r") {
                placing.r = view(a.value);
            } else if (local == "t") {
                placing.t = view(a.value);
            } else if (local == "s") {
                placing.s = view(a.value);
            }
        }
        xlsx_tag_start(*static_cast<Xlsx_sheet*>(owner), known, placing);
    }
    return static_cast<unsigned char>(known);
}

bool tag_end(void* owner, unsigned char code)
{
    const auto tag = static_cast<Xlsx_tag>(code);
    return tag != Xlsx_tag::other && xlsx_tag_end(*static_cast<Xlsx_sheet*>(owner), tag);
}

bool taking(void* owner)
{
    return static_cast<Xlsx_sheet*>(owner)->taking;
}

void text(void* owner, std::string_view t)
{
    xlsx_text(*static_cast<Xlsx_sheet*>(owner), t);
}

// A cell's value and its end, "<v>TEXT</v></c>" at i with TEXT printable ASCII and no
// reference, acted on at once as the tags one by one would be; i is left past it. False, with
// nothing done, for any other content, which is read a tag at a time.
bool quick_value_cell(Xlsx_sheet& sheet, const Xlsx_tag_attributes& placing, const char*& i,
                      const char* last)
{
    constexpr std::string_view kClose = "</v></c>";
    if (last - i < 3 + static_cast<std::ptrdiff_t>(kClose.size()) || i[0] != '<' || i[1] != 'v' ||
        i[2] != '>') {
        return false;
    }
    const char* const first = i + 3;
    const char* end = first;
    while (end != last && xml_byte_is(*end, kPlainText)) {
        ++end;
    }
    if (static_cast<std::size_t>(last - end) < kClose.size() ||
        std::memcmp(end, kClose.data(), kClose.size()) != 0) {
        return false;
    }
    xlsx_value_cell(sheet, placing, std::string_view(first, static_cast<std::size_t>(end - first)));
    i = end + kClose.size();
    return true;
}

// An attribute's value at i, its opening quote, up to its closing quote, which i is left
// past: printable ASCII and the other quote. False for any other.
bool quick_value(const char*& i, const char* last, std::string_view& value)
{
    const char quote = *i++;
    const char* const first = i;
    for (;;) {
        while (i != last && xml_byte_is(*i, kPlainValue)) {
            ++i;
        }
        if (i == last || (*i != '"' && *i != '\'')) {
            return false;
        }
        if (*i == quote) {
            break;
        }
        ++i;
    }
    value = std::string_view(first, static_cast<std::size_t>(i - first));
    ++i;
    return true;
}

// One attribute at i: a plain name, '=' and a quick value, i left past it. False for a
// prefixed name or a declaration of a namespace, which are the scanner's, and for any other.
bool quick_attribute(const char*& i, const char* last, std::string_view& name,
                     std::string_view& value)
{
    const char* const first = i;
    while (i != last && xml_byte_is(*i, kNameChar)) {
        ++i;
    }
    name = std::string_view(first, static_cast<std::size_t>(i - first));
    if (i + 1 >= last || *i != '=' || (i[1] != '"' && i[1] != '\'') || name == "xmlns") {
        return false;
    }
    ++i;
    return quick_value(i, last, value);
}

// A tag's attributes from i to its end, which i is left past: plain names, each once, with
// quick values; r, t and s kept in placing. False for any other, or bytes that run out.
bool quick_attributes(const char*& i, const char* last, Xlsx_tag_attributes& placing, bool& empty)
{
    Xml_span names[kMostScanAttributes];
    std::size_t count = 0;
    for (;;) {
        const char* const before = i;
        while (i != last && xml_space(*i)) {
            ++i;
        }
        if (i == last) {
            return false;
        }
        if (*i == '>' || *i == '/') {
            empty = *i == '/';
            const bool closed = !empty || (last - i >= 2 && i[1] == '>');
            i += closed && empty ? 2 : 1;
            return closed;
        }
        std::string_view name;
        std::string_view value;
        if (i == before || count == kMostScanAttributes || !xml_byte_is(*i, kNameStart) ||
            !quick_attribute(i, last, name, value) ||
            std::any_of(names, names + count, [name](Xml_span n) { return view(n) == name; })) {
            return false;
        }
        names[count++] = span_of(name);
        if (name == "r") {
            placing.r = value;
        } else if (name == "t") {
            placing.t = value;
        } else if (name == "s") {
            placing.s = value;
        }
    }
}

// The tags of nearly every row, read without the scanner's bookkeeping: an element of
// SpreadsheetML below the root with no prefix, its attributes plain names with values of
// printable ASCII. For anything else, or bytes that run out, it does nothing and returns
// false, and the scanner reads the tag. Flattened: it reads most of a sheet's bytes.
__attribute__((flatten)) bool quick_start(void* owner, Xml_scan& scan, const char* p,
                                          const char* last, bool& pause)
{
    if (scan.default_kind != kSpreadsheetKind) {
        return false;
    }
    Xlsx_sheet& sheet = *static_cast<Xlsx_sheet*>(owner);
    const char* i = p + 1;
    if (i == last || !xml_byte_is(*i, kNameStart)) {
        return false;
    }
    while (i != last && xml_byte_is(*i, kNameChar)) {
        ++i;
    }
    const std::string_view element(p + 1, static_cast<std::size_t>(i - p - 1));
    Xlsx_tag_attributes placing;
    bool empty = false;
    if (!quick_attributes(i, last, placing, empty)) {
        return false;
    }
    // Most tags here are cells.
    const Xlsx_tag known =
        element.size() == 1 && element[0] == 'c' ? Xlsx_tag::c : xlsx_tag(element);
    if (known == Xlsx_tag::c && !empty && quick_value_cell(sheet, placing, i, last)) {
        scan.at += static_cast<std::size_t>(i - p);
        return true;
    }
    scan.at += static_cast<std::size_t>(i - p);
    if (!empty) {
        scan.opened.push_back(scan.open_names.size());
        scan.open_names += element;
    }
    if (known != Xlsx_tag::other) {
        xlsx_tag_start(sheet, known, placing);
    }
    const auto code = static_cast<unsigned char>(known);
    if (empty) {
        pause = tag_end(owner, code) || pause;
    } else {
        scan.open_codes.push_back(code);
    }
    return true;
}

}  // namespace

void open_xlsx_scan(Xlsx_scan& scan, Zip_archive& archive, const std::string& name,
                    const Inflate_budget& budget)
{
    open_xml_scan(scan, archive, name, budget);
}

Scan_step scan_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget)
{
    const Xml_scan_reader reader{&sheet, namespace_kind, tag_start,  tag_end,
                                 taking, text,           quick_start};
    return step_xml_scan(sheet.scan, reader, budget);
}

}  // namespace fails_bench
