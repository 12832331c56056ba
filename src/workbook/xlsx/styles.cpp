/*
 * Works out from a workbook's number formats what each cell's number is shown as, and writes
 * serial numbers as dates and times. Parsing the styles part fills two lists: the formats, with
 * the built-in kinds first and the part's own after them, and for each xf of cellXfs an index into
 * the formats. That index is settled when the xf is read, so only formats met earlier in the part
 * can be found. Given a format and a value, shown_as then picks the section that applies, and
 * serial_date_text turns the value into text.
 */
#include "workbook/xlsx/styles.h"

#include <expat.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>

#include "exact/number.h"
#include "workbook/limits.h"
#include "workbook/xlsx/spreadsheetml.h"
#include "workbook/xml.h"

namespace fails_bench {

namespace {

// Excel's built-in formats that show something other than a number, by their ids.
Shown_as built_in(std::uint64_t id)
{
    if (id == 9 || id == 10) {
        return Shown_as::percent;
    }
    if (id >= 14 && id <= 17) {
        return Shown_as::date;
    }
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        return Shown_as::time;
    }
    if (id == 22) {
        return Shown_as::date_time;
    }
    // An id that is neither listed above nor defined by the part ends here too, as a plain number.
    return Shown_as::number;
}

// The single section has no test, so shown_as gives its kind for every value.
Number_format shown_whole(Shown_as shown)
{
    Number_format f;
    f.sections.push_back(Format_section{shown, Format_test::none, 0});
    return f;
}

struct Styles {
    const std::string* part = nullptr;
    Xlsx_styles* out = nullptr;
    // A repeated id keeps the index of its last definition.
    std::map<std::uint64_t, std::uint32_t> custom;  // a format id, its index in out->formats
    bool in_formats = false;
    // An xf also occurs in cellStyleXfs, whose entries cells do not index; this flag keeps those
    // out.
    bool in_cell_formats = false;
};

// A missing or malformed id gives 0, the plain number. The part's own formats are looked up before
// the built-in ones, so a part may redefine a built-in id.
std::uint32_t format_index(const Styles& s, const XML_Char* id)
{
    std::uint64_t n = 0;
    if (id == nullptr || !read_xlsx_count(id, n)) {
        return 0;
    }
    const auto at = s.custom.find(n);
    if (at != s.custom.end()) {
        return at->second;
    }
    // The first formats are the built-in kinds, in the order of Shown_as.
    return static_cast<std::uint32_t>(built_in(n));
}

void style_start(Styles& s, const XML_Char* name, const XML_Char** attributes)
{
    if (is_spreadsheet_name(name, "numFmts")) {
        s.in_formats = true;
    } else if (is_spreadsheet_name(name, "cellXfs")) {
        s.in_cell_formats = true;
    } else if (s.in_formats && is_spreadsheet_name(name, "numFmt")) {
        if (s.custom.size() == kMaxNumberFormats) {
            refuse_xlsx_part(*s.part, "holds more than " + std::to_string(kMaxNumberFormats) +
                                          " number formats");
        }
        const XML_Char* id = attribute(attributes, "", "numFmtId");
        const XML_Char* code = attribute(attributes, "", "formatCode");
        std::uint64_t n = 0;
        if (id != nullptr && code != nullptr && read_xlsx_count(id, n)) {
            // The index is taken before the push, so it is the place the new format is about to
            // fill: 5 for the first, after the five built-in kinds.
            s.custom[n] = static_cast<std::uint32_t>(s.out->formats.size());
            s.out->formats.push_back(read_number_format(code));
        }
    } else if (s.in_cell_formats && is_spreadsheet_name(name, "xf")) {
        if (s.out->cell_formats.size() == kMaxCellFormats) {
            refuse_xlsx_part(
                *s.part, "holds more than " + std::to_string(kMaxCellFormats) + " cell formats");
        }
        // An entry is added even for an xf with no usable numFmtId, because an xf's position in
        // the list is its number.
        s.out->cell_formats.push_back(format_index(s, attribute(attributes, "", "numFmtId")));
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

// The letters must be lower case: each is matched as it stands and as its capital.
bool is_letter_of(char c, const char* letters)
{
    for (const char* l = letters; *l != '\0'; ++l) {
        if (c == *l || c == *l - 'a' + 'A') {
            return true;
        }
    }
    return false;
}

// A section's condition, from the text within its brackets: "<=100".
bool read_test(std::string_view text, Format_section& section)
{
    // The two-character operators must come first: with "<" ahead of "<=", the text "<=100" would
    // leave "=100" as its bound.
    static const struct {
        const char* op;
        Format_test test;
    } kTests[] = {{"<=", Format_test::less_equal}, {">=", Format_test::greater_equal},
                  {"<>", Format_test::not_equal},  {"<", Format_test::less},
                  {">", Format_test::greater},     {"=", Format_test::equal}};
    for (const auto& t : kTests) {
        const std::string_view op(t.op);
        if (text.substr(0, op.size()) == op) {
            const std::string_view bound = text.substr(op.size());
            double x = 0;
            // The section is changed only once the bound has parsed, so a failed condition leaves
            // it without a test.
            if (parse_number(bound.data(), bound.data() + bound.size(), x) != Number_parse::ok) {
                return false;
            }
            section.test = t.test;
            section.bound = x;
            return true;
        }
    }
    return false;
}

// What a section's codes outside quotes and brackets are.
struct Section_codes {
    bool percent = false;
    bool day = false;    // d or y
    bool clock = false;  // h or s
    bool month = false;  // m, a month or a minute
};

void note_code(char c, Section_codes& codes)
{
    if (c == '%') {
        codes.percent = true;
    } else if (is_letter_of(c, "dy")) {
        codes.day = true;
    } else if (is_letter_of(c, "hs")) {
        codes.clock = true;
    } else if (is_letter_of(c, "m")) {
        codes.month = true;
    }
}

// The text within a section's brackets: a condition, an elapsed time ([h]:mm), or a colour
// or a locale, which say nothing of what the number is.
void read_brackets(std::string_view inside, Format_section& section, Section_codes& codes)
{
    // "[h]" and "[mm]" hold only clock letters and count as elapsed time, while "[Red]" has others
    // and changes nothing.
    if (!read_test(inside, section) && !inside.empty() &&
        inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        codes.clock = true;
    }
}

// An m is a minute beside h or s and a month otherwise: "mm:ss" is a time, "mmm" a date. A percent
// sign counts only where no date or time code is found.
Shown_as shown_by(const Section_codes& c)
{
    if (c.day && c.clock) {
        return Shown_as::date_time;
    }
    if (c.day || (c.month && !c.clock)) {
        return Shown_as::date;
    }
    if (c.clock) {
        return Shown_as::time;
    }
    return c.percent ? Shown_as::percent : Shown_as::number;
}

Format_section read_section(std::string_view code)
{
    Format_section section;
    Section_codes codes;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '[') {
            const std::size_t end = code.find(c == '"' ? '"' : ']', i + 1);
            // An unclosed quote or bracket runs to the end of the code. That leaves i past the
            // last character, which is why the loop tests with < and not with !=.
            const std::size_t last = end == std::string_view::npos ? code.size() : end;
            if (c == '[') {
                read_brackets(code.substr(i + 1, last - i - 1), section, codes);
            }
            i = last;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown, spaced or repeated, not read as a code
        } else {
            note_code(c, codes);
        }
    }
    section.shown = shown_by(codes);
    return section;
}

// A section's own condition decides where it has one; otherwise is the answer its position gives
// it where it has none.
bool passes(const Format_section& s, double v, bool otherwise)
{
    switch (s.test) {
        case Format_test::none:
            return otherwise;
        case Format_test::less:
            return v < s.bound;
        case Format_test::less_equal:
            return v <= s.bound;
        case Format_test::greater:
            return v > s.bound;
        case Format_test::greater_equal:
            return v >= s.bound;
        case Format_test::equal:
            return v == s.bound;
        case Format_test::not_equal:
            return v != s.bound;
    }
    return otherwise;
}

// Days from 1970-01-01 to the date y-m-d (H. Hinnant's civil_from_days, reversed).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Counts from 0000-03-01 instead of 1970-01-01. With years that begin in March, the leap day
    // falls at a year's end and shifts no later month.
    z += 719468;
    // Division truncates toward zero, so a negative z is first moved down to get the floor; doe is
    // then within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Here mp is 0 for March and 11 for February. Day 0 gives year 1969, doy 306 and mp 10, so d
    // is 1, m is 1, and the last line makes the year 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

}  // namespace

void read_xlsx_styles(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                      Xlsx_styles& styles)
{
    styles.formats.clear();
    // This order must stay that of Shown_as, because format_index uses the enumerator's value as
    // the index of a built-in kind.
    for (const Shown_as shown : {Shown_as::number, Shown_as::percent, Shown_as::date,
                                 Shown_as::time, Shown_as::date_time}) {
        styles.formats.push_back(shown_whole(shown));
    }
    Styles s;
    s.out = &styles;
    s.part = &part;
    // No text handler is given, as everything read here is in attributes.
    parse_xml_part(
        archive, part, budget, &s,
        Xml_handlers{xml_start<Styles, style_start>, xml_end<Styles, style_end>, nullptr});
}

Number_format read_number_format(std::string_view code)
{
    Number_format format;
    std::size_t start = 0;
    // The turn where i equals code.size() closes the last section, so an empty code still gives
    // one, a plain number. Reading stops after three sections; a fourth is for text and has no
    // bearing on a number.
    for (std::size_t i = 0; i <= code.size() && format.sections.size() < 3; ++i) {
        if (i < code.size()) {
            const char c = code[i];
            if (c == '"') {
                const std::size_t end = code.find('"', i + 1);
                // One short of the end, so that the loop's increment lands on code.size() and the
                // section with the unclosed quote is still added.
                i = end == std::string_view::npos ? code.size() - 1 : end;
                continue;
            }
            if (c == '\\' || c == '_' || c == '*') {
                ++i;
                continue;
            }
            if (c != ';') {
                continue;
            }
        }
        format.sections.push_back(read_section(code.substr(start, i - start)));
        start = i + 1;
    }
    return format;
}

Shown_as shown_as(const Number_format& format, double value)
{
    const std::vector<Format_section>& s = format.sections;
    if (s.empty()) {
        return Shown_as::number;
    }
    // A lone section applies to every value, even one that its condition would turn away.
    if (s.size() == 1) {
        return s[0].shown;
    }
    // Without conditions, two sections split into zero or more and negative, three into positive,
    // negative and the rest. With "[<=100]0;d", 50 takes the first section and 200 the second.
    if (passes(s[0], value, s.size() >= 3 ? value > 0 : value >= 0)) {
        return s[0].shown;
    }
    if (passes(s[1], value, s.size() == 2 || value < 0)) {
        return s[1].shown;
    }
    return s.size() >= 3 ? s[2].shown : Shown_as::number;
}

std::string serial_date_text(std::string_view serial, bool date1904, Shown_as shown)
{
    double x = 0;
    // Written as a negation so that a NaN is refused too. The last day let in, 2958465, is
    // 9999-12-31 in the 1900 system.
    if (parse_number(serial.data(), serial.data() + serial.size(), x) != Number_parse::ok ||
        !(x >= 0 && x < 2958466)) {
        return "";
    }
    // Rounding to whole seconds before the split lets a time carry into the next day: 1.999999
    // becomes 172800 seconds, which is day 2 at 00:00:00 and not day 1 at 23:59:60.
    const auto seconds = static_cast<std::int64_t>(std::llround(x * 86400));
    std::int64_t days = seconds / 86400;
    const std::int64_t in_day = seconds % 86400;
    char text[48];
    if (shown == Shown_as::time) {
        // The hours come from all the seconds, not from those of the last day, so 1.5 is written
        // 36:00:00.
        std::snprintf(
            text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60));
        return text;
    }
    // The 1900 system counts 1900-02-29, which never was, as day 60.
    days -= date1904 ? 24107 : days < 61 ? 25568 : 25569;
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civil_from_days(days, y, m, d);
    // Serial 0 of the 1900 system falls on 1899-12-31 and gives an empty text. The upper bound
    // catches 1904 serials near the limit, and a value that rounding carried into the year 10000.
    if (y < 1900 || y > 9999) {
        return "";
    }
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    std::string out = text;
    if (shown == Shown_as::date_time) {
        std::snprintf(
            text, sizeof text, "T%02lld:%02lld:%02lld", static_cast<long long>(in_day / 3600),
            static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60));
        out += text;
    }
    return out;
}

}  // namespace fails_bench
