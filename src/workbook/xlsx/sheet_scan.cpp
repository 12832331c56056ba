#include "workbook/xlsx/sheet_scan.h"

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

}  // namespace

void open_xlsx_scan(Xlsx_scan& scan, Zip_archive& archive, const std::string& name,
                    const Inflate_budget& budget)
{
    open_xml_scan(scan, archive, name, budget);
}

Scan_step scan_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget)
{
    const Xml_scan_reader reader{&sheet, namespace_kind, tag_start, tag_end, taking, text};
    return step_xml_scan(sheet.scan, reader, budget);
}

}  // namespace fails_bench
