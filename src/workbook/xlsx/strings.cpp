#include "workbook/xlsx/strings.h"

#include <expat.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "workbook/limits.h"
#include "workbook/xlsx/spreadsheetml.h"
#include "workbook/xml.h"

namespace fails_bench {

namespace {

// The shared strings: the text of each si, less its phonetic runs.
struct Strings {
    std::string* strings = nullptr;  // end to end
    std::vector<std::uint32_t>* string_ends = nullptr;
    const std::string* part = nullptr;
    bool in_item = false;
    unsigned phonetic = 0;
    bool taking = false;
    std::string text;
};

void strings_start(Strings& s, const XML_Char* name, const XML_Char** /*attributes*/)
{
    if (is_spreadsheet_name(name, "si")) {
        s.in_item = true;
        s.text.clear();
    } else if (s.in_item && is_spreadsheet_name(name, "rPh")) {
        ++s.phonetic;
    } else if (s.in_item && s.phonetic == 0 && is_spreadsheet_name(name, "t")) {
        s.taking = true;
    }
}

void strings_end(Strings& s, const XML_Char* name)
{
    if (is_spreadsheet_name(name, "t")) {
        s.taking = false;
    } else if (is_spreadsheet_name(name, "rPh")) {
        s.phonetic -= s.phonetic != 0 ? 1 : 0;
    } else if (is_spreadsheet_name(name, "si") && s.in_item) {
        s.in_item = false;
        decode_xlsx_escapes(s.text);
        if (s.string_ends->size() == kMaxSharedStrings ||
            s.strings->size() + s.text.size() > kMaxSharedStringBytes) {
            refuse_xlsx_part(*s.part, "holds more than " + std::to_string(kMaxSharedStrings) +
                                          " shared strings or " +
                                          std::to_string(kMaxSharedStringBytes >> 20) +
                                          " MiB of their text");
        }
        *s.strings += s.text;
        s.string_ends->push_back(static_cast<std::uint32_t>(s.strings->size()));
    }
}

void strings_text(Strings& s, std::string_view text)
{
    if (!s.taking) {
        return;
    }
    if (s.text.size() + text.size() > kMaxLineBytes) {
        throw Class_file_error(0, "",
                               "a shared string is longer than " + std::to_string(kMaxLineBytes) +
                                   " bytes, which no cell holds");
    }
    s.text += text;
}

unsigned hex_value(char c)
{
    if (c >= '0' && c <= '9') {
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

}  // namespace

void read_xlsx_strings(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                       std::string& strings, std::vector<std::uint32_t>& string_ends)
{
    Strings shared;
    shared.strings = &strings;
    shared.string_ends = &string_ends;
    shared.part = &part;
    parse_xml_part(archive, part, budget, &shared,
                   Xml_handlers{xml_start<Strings, strings_start>, xml_end<Strings, strings_end>,
                                xml_text<Strings, strings_text>});
}

void decode_xlsx_escapes(std::string& text)
{
    if (text.find("_x") == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i != text.size();) {
        unsigned c = escape_at(text, i);
        std::size_t used = 7;
        if (c >= 0xD800 && c <= 0xDBFF) {
            const unsigned low = escape_at(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                used = 14;
            } else {
                c = 0x110000;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = 0x110000;
        }
        if (c == 0x110000) {
            out += text[i++];
            continue;
        }
        put_utf8(out, c);
        i += used;
    }
    text = std::move(out);
}

}  // namespace fails_bench
