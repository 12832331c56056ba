/*
 * Matches names and URIs against SpreadsheetML's two namespaces, so that a part's readers act
 * alike on either flavour, and words the refusal of a part.
 */
#include "workbook/xlsx/spreadsheetml.h"

#include "fails_bench/class_file_error.h"
#include "workbook/xml.h"
#include "workbook/zip.h"

namespace fails_bench {

namespace {

// SpreadsheetML's namespace, as transitional and as strict Office Open XML name it.
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

}  // namespace

bool is_spreadsheet_name(const XML_Char* name, std::string_view local)
{
    return has_name(name, kMain, local) || has_name(name, kStrictMain, local);
}

std::string_view spreadsheet_local(const XML_Char* name)
{
    const std::string_view n(name);
    for (const std::string_view ns : {kMain, kStrictMain}) {
        // The size test comes first, since it keeps n[ns.size()] within the name; the separator
        // then rules out a longer URI that merely begins with ns. The view returned points into
        // name and lasts no longer than it does.
        if (n.size() > ns.size() && n[ns.size()] == kXmlNameSeparator &&
            n.compare(0, ns.size(), ns) == 0) {
            return n.substr(ns.size() + 1);
        }
    }
    return {};
}

bool is_spreadsheet_namespace(std::string_view uri)
{
    return uri == kMain || uri == kStrictMain;
}

void refuse_xlsx_part(const std::string& part, const std::string& what)
{
    throw Class_file_error(0, "", "the part " + part_quoted(part) + " " + what);
}

}  // namespace fails_bench
