#include "workbook/xlsx/strings.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "text/utf8.h"
#include "workbook/limits.h"
#include "workbook/xlsx/spreadsheetml.h"
#include "workbook/xml.h"
#include "workbook/xml_scan.h"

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

// Adds the item read, its escapes decoded, to the strings.
void add_string(Strings& s)
{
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

[[noreturn]] void refuse_long_string()
{
    throw Class_file_error(0, "",
                           "a shared string is longer than " + std::to_string(kMaxLineBytes) +
                               " bytes, which no cell holds");
}

void strings_start(Strings& s, const XML_Char* name, const XML_Char** /*attributes*/)
{
    const std::string_view local = spreadsheet_local(name);
    if (local == "si") {
        s.in_item = true;
        s.text.clear();
    } else if (s.in_item && local == "rPh") {
        ++s.phonetic;
    } else if (s.in_item && s.phonetic == 0 && local == "t") {
        s.taking = true;
    }
}

void strings_end(Strings& s, const XML_Char* name)
{
    const std::string_view local = spreadsheet_local(name);
    if (local == "t") {
        s.taking = false;
    } else if (local == "rPh") {
        s.phonetic -= s.phonetic != 0 ? 1 : 0;
    } else if (local == "si" && s.in_item) {
        s.in_item = false;
        add_string(s);
    }
}

void strings_text(Strings& s, std::string_view text)
{
    if (!s.taking) {
        return;
    }
    if (s.text.size() + text.size() > kMaxLineBytes) {
        refuse_long_string();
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

// Shared strings as spreadsheets write them, read without expat, whose events cost several
// times the bytes' reading: an XML declaration or none, the root in SpreadsheetML's namespace
// with plain attributes, then items of one run of text with no reference, no CR and no "]",
// in UTF-8. At anything else the reading stops and expat reads the part from its start.
struct Quick_strings {
    Zip_part part;
    std::string bytes;  // inflated and not yet read from at
    std::size_t at = 0;
    bool ended = false;
};

constexpr std::size_t kQuickBlock = std::size_t{64} << 10;
// A root tag longer than this is left to expat.
constexpr std::size_t kLongestRoot = std::size_t{4} << 10;

// Reads on until n bytes from at are readable; false where the part ends first.
bool read_on(Quick_strings& q, Inflate_budget& budget, std::size_t n)
{
    while (q.bytes.size() - q.at < n) {
        if (q.ended) {
            return false;
        }
        q.bytes.erase(0, q.at);
        q.at = 0;
        const std::size_t before = q.bytes.size();
        q.bytes.resize(before + kQuickBlock);
        const std::size_t got = read_part(q.part, budget, &q.bytes[before], kQuickBlock);
        q.bytes.resize(before + got);
        q.ended = got == 0;
    }
    return true;
}

// Makes n bytes from at readable; false where the part ends first.
inline bool have(Quick_strings& q, Inflate_budget& budget, std::size_t n)
{
    return q.bytes.size() - q.at >= n || read_on(q, budget, n);
}

bool take(Quick_strings& q, Inflate_budget& budget, std::string_view literal)
{
    if (!have(q, budget, literal.size()) || q.bytes.compare(q.at, literal.size(), literal) != 0) {
        return false;
    }
    q.at += literal.size();
    return true;
}

bool is_name_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The root's attributes, from its name to '>': plain names, SpreadsheetML as the namespace of
// names with no prefix, each value printable ASCII.
bool root_attributes(std::string_view tag)
{
    std::vector<std::string_view> names;
    bool spreadsheet = false;
    std::size_t i = 0;
    while (tag[i] != '>') {
        if (tag[i] != ' ') {
            return false;
        }
        const std::size_t first = ++i;
        while (is_name_letter(tag[i])) {
            ++i;
        }
        const std::string_view name = tag.substr(first, i - first);
        if (name.empty() || tag.compare(i, 2, "=\"") != 0) {
            return false;
        }
        const std::size_t close = tag.find('"', i + 2);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view value = tag.substr(i + 2, close - i - 2);
        for (const char c : value) {
            if (c < 0x20 || c > 0x7E || c == '<' || c == '&') {
                return false;
            }
        }
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return false;
        }
        names.push_back(name);
        if (name == "xmlns") {
            spreadsheet = is_spreadsheet_namespace(value);
        }
        i = close + 1;
    }
    return spreadsheet;
}

bool quick_root(Quick_strings& q, Inflate_budget& budget)
{
    if (take(q, budget, "<?xml")) {
        if (!take(q, budget, R"( version="1.0" encoding="UTF-8" standalone="yes"?>)")) {
            return false;
        }
        while (have(q, budget, 1) && (q.bytes[q.at] == '\n' || q.bytes[q.at] == '\r')) {
            ++q.at;
        }
    }
    if (!take(q, budget, "<sst") || !have(q, budget, 1)) {
        return false;
    }
    std::size_t close = std::string::npos;
    while ((close = q.bytes.find('>', q.at)) == std::string::npos &&
           q.bytes.size() - q.at < kLongestRoot && have(q, budget, q.bytes.size() - q.at + 1)) {
    }
    if (close == std::string::npos || close - q.at > kLongestRoot ||
        !root_attributes(std::string_view(q.bytes).substr(q.at, close + 1 - q.at))) {
        return false;
    }
    q.at = close + 1;
    return true;
}

// The text of an item up to its '<', as expat would hand it over whole; false for any text
// the quick reading leaves to expat, and for one too long to be a cell's, which expat refuses.
bool quick_text(Quick_strings& q, Inflate_budget& budget, std::string& text)
{
    std::size_t lt = std::string::npos;
    while ((lt = q.bytes.find('<', q.at)) == std::string::npos) {
        if (q.bytes.size() - q.at > kMaxLineBytes || !have(q, budget, q.bytes.size() - q.at + 1)) {
            return false;
        }
    }
    if (lt - q.at > kMaxLineBytes) {
        return false;
    }
    const char* i = q.bytes.data() + q.at;
    const char* const last = q.bytes.data() + lt;
    while (i != last) {
        if (xml_byte_is(*i, kPlainText)) {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(*i);
        if (c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        if (c < 0x80) {
            return false;
        }
        const Utf8_sequence u = utf8_sequence(i, last);
        // U+FFFE and U+FFFF are UTF-8, and no XML character.
        if (u.kind != Utf8_kind::whole ||
            (u.size == 3 && c == 0xEF && static_cast<unsigned char>(i[1]) == 0xBF &&
             (static_cast<unsigned char>(i[2]) & 0xFE) == 0xBE)) {
            return false;
        }
        i += u.size;
    }
    text.assign(q.bytes, q.at, lt - q.at);
    q.at = lt;
    return true;
}

bool starts(const char* p, const char* last, std::string_view literal)
{
    return static_cast<std::size_t>(last - p) >= literal.size() &&
           std::memcmp(p, literal.data(), literal.size()) == 0;
}

bool quick_items(Quick_strings& q, Inflate_budget& budget, Strings& s)
{
    // An item's opening tags come whole within this many bytes, where the part goes on.
    constexpr std::size_t kItemHead = 64;
    constexpr std::string_view kItem = "<si><t";
    constexpr std::string_view kPreserve = R"( xml:space="preserve">)";
    for (;;) {
        have(q, budget, kItemHead);
        const char* p = q.bytes.data() + q.at;
        const char* const last = q.bytes.data() + q.bytes.size();
        if (starts(p, last, "</sst>")) {
            q.at += 6;
            break;
        }
        if (!starts(p, last, kItem)) {
            return false;
        }
        p += kItem.size();
        if (p != last && *p == '>') {
            ++p;
        } else if (starts(p, last, kPreserve)) {
            p += kPreserve.size();
        } else {
            return false;
        }
        q.at = static_cast<std::size_t>(p - q.bytes.data());
        if (!quick_text(q, budget, s.text) || !take(q, budget, "</t></si>")) {
            return false;
        }
        add_string(s);
    }
    while (have(q, budget, 1)) {
        const char c = q.bytes[q.at++];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

// Reads the strings quickly, to the part's end; false, with no string taken and what was
// inflated given back to the budget, where expat is to read them.
bool read_quickly(Zip_archive& archive, Inflate_budget& budget, const std::string& name, Strings& s)
{
    Quick_strings q;
    q.part = open_part(archive, name, budget);
    bool read = false;
    try {
        read = quick_root(q, budget) && quick_items(q, budget, s);
    } catch (const Class_file_error&) {
        // A fault of the part that expat, reading it from its start, meets at the same byte
        // or at an earlier fault of the XML.
    }
    if (!read) {
        budget.inflated -= q.part.inflated;
        s.strings->clear();
        s.string_ends->clear();
    }
    return read;
}

}  // namespace

bool read_xlsx_strings(Zip_archive& archive, Inflate_budget& budget, const std::string& part,
                       std::string& strings, std::vector<std::uint32_t>& string_ends,
                       Sheet_reader reader)
{
    Strings shared;
    shared.strings = &strings;
    shared.string_ends = &string_ends;
    shared.part = &part;
    if (reader == Sheet_reader::scanner && read_quickly(archive, budget, part, shared)) {
        return true;
    }
    parse_xml_part(archive, part, budget, &shared,
                   Xml_handlers{xml_start<Strings, strings_start>, xml_end<Strings, strings_end>,
                                xml_text<Strings, strings_text>});
    return false;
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
