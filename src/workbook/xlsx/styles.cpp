#include "workbook/xlsx/styles.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "workbook/limits.h"
#include "workbook/xlsx/spreadsheetml.h"
#include "workbook/xml.h"

namespace fails_bench {

namespace {

// The styles: which cell formats show their number as a percentage.
struct Styles {
    const std::string* part = nullptr;
    std::vector<bool>* percent = nullptr;
    std::vector<std::uint64_t> percent_formats{9, 10};  // Excel's built-in 0% and 0.00%
    std::size_t formats = 0;
    bool in_formats = false;
    bool in_cell_formats = false;
};

void style_start(Styles& s, const XML_Char* name, const XML_Char** attributes)
{
    if (is_spreadsheet_name(name, "numFmts")) {
        s.in_formats = true;
    } else if (is_spreadsheet_name(name, "cellXfs")) {
        s.in_cell_formats = true;
    } else if (s.in_formats && is_spreadsheet_name(name, "numFmt")) {
        if (++s.formats > kMaxNumberFormats) {
            refuse_xlsx_part(*s.part, "holds more than " + std::to_string(kMaxNumberFormats) +
                                          " number formats");
        }
        const XML_Char* id = attribute(attributes, "", "numFmtId");
        const XML_Char* code = attribute(attributes, "", "formatCode");
        std::uint64_t n = 0;
        if (id != nullptr && code != nullptr && read_xlsx_count(id, n) && is_percent_format(code)) {
            s.percent_formats.push_back(n);
        }
    } else if (s.in_cell_formats && is_spreadsheet_name(name, "xf")) {
        if (s.percent->size() == kMaxCellFormats) {
            refuse_xlsx_part(
                *s.part, "holds more than " + std::to_string(kMaxCellFormats) + " cell formats");
        }
        const XML_Char* id = attribute(attributes, "", "numFmtId");
        std::uint64_t n = 0;
        s.percent->push_back(id != nullptr && read_xlsx_count(id, n) &&
                             std::find(s.percent_formats.begin(), s.percent_formats.end(), n) !=
                                 s.percent_formats.end());
    }
}

void style_end(Styles& s, const XML_Char* name)
{
    if (is_spreadsheet_name(name, "numFmts")) {
        s.in_formats = false;
    } else if (is_spreadsheet_name(name, "cellXfs")) {
        s.in_cell_formats = false;
    }
}

}  // namespace

void read_xlsx_styles(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                      std::vector<bool>& percent_styles)
{
    Styles styles;
    styles.percent = &percent_styles;
    styles.part = &part;
    parse_xml_part(
        archive, part, budget, &styles,
        Xml_handlers{xml_start<Styles, style_start>, xml_end<Styles, style_end>, nullptr});
}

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

}  // namespace fails_bench
