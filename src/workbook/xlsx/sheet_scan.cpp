#include "workbook/xlsx/sheet_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/utf8.h"
#include "workbook/xlsx/sheet.h"
#include "workbook/xlsx/spreadsheetml.h"

namespace fails_bench {

namespace {

// The same reads as expat is fed, so that inflating fails after the same rows.
constexpr std::size_t kBlock = std::size_t{64} << 10;
// A tag longer than this is left to expat, which bounds what it holds.
constexpr std::size_t kLongestToken = std::size_t{256} << 10;
// More attributes on one tag than any spreadsheet writes are left to expat too.
constexpr std::size_t kMostAttributes = 32;

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

using Where = Xlsx_scan::Where;

// What reading a token came to.
enum class Got : unsigned char {
    done,     // read, and acted on
    more,     // it runs past the bytes at hand
    unknown,  // not one the scanner reads: stopped_at says where expat's events count
};

// What each byte may be, looked up once: every byte of every tag is asked.
enum Byte_class : unsigned char {
    kSpace = 1,
    kNameStart = 2,
    kNameChar = 4,
    kPlain = 8,  // in an attribute's value or a value's text, with nothing to look into
};

struct Byte_classes {
    unsigned char of[256] = {};
    constexpr Byte_classes()
    {
        for (const char c : {' ', '\t', '\n', '\r'}) {
            of[static_cast<unsigned char>(c)] |= kSpace;
        }
        for (int c = 0; c != 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            if (letter) {
                of[c] |= kNameStart | kNameChar;
            }
            if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
                of[c] |= kNameChar;
            }
            if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != ']') {
                of[c] |= kPlain;
            }
        }
    }
};
constexpr Byte_classes kBytes{};

bool is_a(char c, Byte_class what)
{
    return (kBytes.of[static_cast<unsigned char>(c)] & what) != 0;
}

bool is_space(char c)
{
    return is_a(c, kSpace);
}

bool is_name_start(char c)
{
    return is_a(c, kNameStart);
}

bool is_name_char(char c)
{
    return is_a(c, kNameChar);
}

// U+FFFE and U+FFFF, which are UTF-8 and no XML character.
bool is_non_character(const char* c)
{
    return static_cast<unsigned char>(c[0]) == 0xEF && static_cast<unsigned char>(c[1]) == 0xBF &&
           (static_cast<unsigned char>(c[2]) & 0xFE) == 0xBE;
}

// A character of text or of an attribute's value at c, of up to 4 bytes: its size, 0 when
// it runs past last, or none when it is no XML character in UTF-8.
struct Char_size {
    bool known;
    std::size_t size;
};

Char_size utf8_char(const char* c, const char* last)
{
    const Utf8_sequence u = utf8_sequence(c, last);
    switch (u.kind) {
        case Utf8_kind::whole:
            return {!(u.size == 3 && is_non_character(c)), u.size};
        case Utf8_kind::cut_short:
            return {true, 0};
        case Utf8_kind::invalid:
            break;
    }
    return {false, 0};
}

void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character a reference names, between '&' and ';': one of XML's five entities, or a
// character's number of at most six digits that is an XML character; false for any other.
bool reference_char(std::string_view name, std::string& out)
{
    static constexpr struct {
        std::string_view name;
        char c;
    } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& k : kEntities) {
        if (name == k.name) {
            out += k.c;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#') {
        return false;
    }
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 6) {
        return false;
    }
    std::uint32_t c = 0;
    for (const char d : digits) {
        std::uint32_t v = 0;
        if (d >= '0' && d <= '9') {
            v = static_cast<std::uint32_t>(d - '0');
        } else if (hex && d >= 'a' && d <= 'f') {
            v = static_cast<std::uint32_t>(d - 'a' + 10);
        } else if (hex && d >= 'A' && d <= 'F') {
            v = static_cast<std::uint32_t>(d - 'A' + 10);
        } else {
            return false;
        }
        c = c * (hex ? 16U : 10U) + v;
    }
    const bool is_char = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!is_char) {
        return false;
    }
    append_utf8(out, c);
    return true;
}

struct Qname {
    std::string_view prefix;
    std::string_view local;
    std::string_view whole;
};

// Bytes of the buffer, as a trivial record.
struct Span {
    const char* first;
    std::size_t size;
};

std::string_view view(Span s)
{
    return {s.first, s.size};
}

// A name read whole, split at its colon.
Qname split(std::string_view whole)
{
    const std::size_t colon = whole.find(':');
    if (colon == std::string_view::npos) {
        return Qname{std::string_view(), whole, whole};
    }
    return Qname{whole.substr(0, colon), whole.substr(colon + 1), whole};
}

// A name at i, with a prefix or none, its characters ASCII; i is left past it.
Got read_name(const char*& i, const char* last, Qname& name)
{
    const char* const first = i;
    if (i == last) {
        return Got::more;
    }
    if (!is_name_start(*i)) {
        return Got::unknown;
    }
    while (i != last && is_name_char(*i)) {
        ++i;
    }
    if (i == last) {
        return Got::more;
    }
    const char* local = first;
    if (*i == ':') {
        local = ++i;
        if (i == last) {
            return Got::more;
        }
        if (!is_name_start(*i)) {
            return Got::unknown;
        }
        while (i != last && is_name_char(*i)) {
            ++i;
        }
        if (i == last) {
            return Got::more;
        }
        if (*i == ':') {
            return Got::unknown;
        }
        name.prefix = std::string_view(first, static_cast<std::size_t>(local - 1 - first));
    } else {
        name.prefix = std::string_view();
    }
    name.local = std::string_view(local, static_cast<std::size_t>(i - local));
    name.whole = std::string_view(first, static_cast<std::size_t>(i - first));
    return Got::done;
}

// An attribute's quoted value at i, with no reference, no line end or tab (which expat
// would make spaces) and nothing that is no character; i is left past its closing quote.
Got read_value(const char*& i, const char* last, std::string_view& value)
{
    if (i == last) {
        return Got::more;
    }
    const char quote = *i;
    if (quote != '"' && quote != '\'') {
        return Got::unknown;
    }
    const char* const first = ++i;
    for (;;) {
        if (i == last) {
            return Got::more;
        }
        const auto c = static_cast<unsigned char>(*i);
        if (c == static_cast<unsigned char>(quote)) {
            break;
        }
        if (c == '<' || c == '&' || c < 0x20) {
            return Got::unknown;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        const Char_size u = utf8_char(i, last);
        if (!u.known) {
            return Got::unknown;
        }
        if (u.size == 0) {
            return Got::more;
        }
        i += u.size;
    }
    value = std::string_view(first, static_cast<std::size_t>(i - first));
    ++i;
    return Got::done;
}

const std::string* prefix_uri(const Xlsx_scan& scan, std::string_view prefix)
{
    for (const Xml_prefix& p : scan.prefixes) {
        if (p.prefix == prefix) {
            return &p.uri;
        }
    }
    return nullptr;
}

// Takes the root's declarations of namespaces; false for any the scanner leaves to expat:
// one of XML's own, a prefix undeclared, two prefixes of one namespace.
bool declare(Xlsx_scan& scan, const Qname& name, std::string_view uri)
{
    if (uri == kXmlUri || uri == kXmlnsUri) {
        return false;
    }
    if (name.prefix.empty()) {
        scan.default_uri = uri;
        return true;
    }
    if (name.local == "xml" || name.local == "xmlns" || uri.empty()) {
        return false;
    }
    for (const Xml_prefix& p : scan.prefixes) {
        if (p.prefix == name.local || p.uri == uri) {
            return false;
        }
    }
    scan.prefixes.push_back(Xml_prefix{std::string(name.local), std::string(uri)});
    return true;
}

bool is_declaration(const Qname& name)
{
    return name.prefix.empty() ? name.local == "xmlns" : name.prefix == "xmlns";
}

// A tag's attributes as read, before the root's namespaces are known.
struct Tag_attributes {
    // Left uninitialised: a tag has a few attributes, and this is every tag's cost.
    Span names[kMostAttributes];
    Span values[kMostAttributes];
    std::size_t count = 0;
    bool empty = false;  // the tag ends in "/>"
    Xlsx_tag_attributes placing;
};

// One attribute at i: its name, '=' and its quoted value.
Got read_attribute(const char*& i, const char* last, Qname& name, std::string_view& value)
{
    Got got = read_name(i, last, name);
    if (got != Got::done) {
        return got;
    }
    while (i != last && is_space(*i)) {
        ++i;
    }
    if (i == last) {
        return Got::more;
    }
    if (*i != '=') {
        return Got::unknown;
    }
    ++i;
    while (i != last && is_space(*i)) {
        ++i;
    }
    return read_value(i, last, value);
}

// Takes an attribute read: false for one the scanner leaves to expat (twice on the tag, a
// namespace declared below the root, a prefix the root did not declare).
bool take_attribute(const Xlsx_scan& scan, bool root, const Qname& name, std::string_view value,
                    Tag_attributes& tag)
{
    for (std::size_t k = 0; k != tag.count; ++k) {
        if (view(tag.names[k]) == name.whole) {
            return false;
        }
    }
    tag.names[tag.count] = {name.whole.data(), name.whole.size()};
    tag.values[tag.count] = {value.data(), value.size()};
    ++tag.count;
    if (is_declaration(name)) {
        return root;
    }
    if (!name.prefix.empty()) {
        // The root's own prefixes are known once all its attributes are read.
        return root || name.prefix == "xml" || prefix_uri(scan, name.prefix) != nullptr;
    }
    if (name.local == "r") {
        tag.placing.r = value;
    } else if (name.local == "t") {
        tag.placing.t = value;
    } else if (name.local == "s") {
        tag.placing.s = value;
    }
    return true;
}

// The end of a start tag at i, "/>" (empty) or '>'; i is left past it.
Got close_tag(const char*& i, const char* last, bool& empty)
{
    empty = *i == '/';
    if (empty && i + 1 == last) {
        return Got::more;
    }
    if (empty && i[1] != '>') {
        return Got::unknown;
    }
    i += empty ? 2 : 1;
    return Got::done;
}

// The attributes from i to the tag's end, which i is left past.
Got read_attributes(const Xlsx_scan& scan, bool root, const char*& i, const char* last,
                    Tag_attributes& tag)
{
    for (;;) {
        const char* const before = i;
        while (i != last && is_space(*i)) {
            ++i;
        }
        if (i == last) {
            return Got::more;
        }
        if (*i == '>' || *i == '/') {
            return close_tag(i, last, tag.empty);
        }
        if (i == before || tag.count == kMostAttributes) {
            return Got::unknown;
        }
        Qname name;
        std::string_view value;
        const Got got = read_attribute(i, last, name, value);
        if (got != Got::done) {
            return got;
        }
        if (!take_attribute(scan, root, name, value, tag)) {
            return Got::unknown;
        }
    }
}

// The namespaces the root declares, and then that its prefixes are among them.
bool root_namespaces(Xlsx_scan& scan, const Tag_attributes& tag)
{
    for (std::size_t k = 0; k != tag.count; ++k) {
        const Qname name = split(view(tag.names[k]));
        if (is_declaration(name) && !declare(scan, name, view(tag.values[k]))) {
            return false;
        }
    }
    for (std::size_t k = 0; k != tag.count; ++k) {
        const Qname name = split(view(tag.names[k]));
        if (!is_declaration(name) && !name.prefix.empty() && name.prefix != "xml" &&
            prefix_uri(scan, name.prefix) == nullptr) {
            return false;
        }
    }
    return true;
}

// The namespace of an element's name, or none for a prefix the scanner leaves to expat.
const std::string* element_uri(const Xlsx_scan& scan, const Qname& element)
{
    if (element.prefix.empty()) {
        return &scan.default_uri;
    }
    if (element.prefix == "xml" || element.prefix == "xmlns") {
        return nullptr;
    }
    return prefix_uri(scan, element.prefix);
}

// The start of an element at p ('<'), with its attributes, acted on.
Got start_tag(Xlsx_sheet& sheet, const char* p, const char* last, bool& row_ready)
{
    Xlsx_scan& scan = sheet.scan;
    const char* i = p + 1;
    Qname element;
    Got got = read_name(i, last, element);
    if (got != Got::done) {
        return got;
    }
    const bool root = scan.where == Where::prolog;
    Tag_attributes tag;
    got = read_attributes(scan, root, i, last, tag);
    if (got != Got::done) {
        return got;
    }
    if (root && !root_namespaces(scan, tag)) {
        return Got::unknown;
    }
    if (root) {
        scan.default_spreadsheet = is_spreadsheet_namespace(scan.default_uri);
    }
    const std::string* uri = element_uri(scan, element);
    if (uri == nullptr) {
        return Got::unknown;
    }
    const Xlsx_tag known =
        is_spreadsheet_namespace(*uri) ? xlsx_tag(element.local) : Xlsx_tag::other;

    scan.at += static_cast<std::size_t>(i - p);
    scan.where = Where::root;
    if (!tag.empty) {
        scan.opened.push_back(scan.open_names.size());
        scan.open_names += element.whole;
        scan.open_tags.push_back(static_cast<unsigned char>(known));
    } else if (root) {
        scan.where = Where::epilog;
    }
    if (known != Xlsx_tag::other) {
        xlsx_tag_start(sheet, known, tag.placing);
        if (tag.empty) {
            row_ready = xlsx_tag_end(sheet, known);
        }
    }
    return Got::done;
}

// The end of the element open last, at p ('<').
Got end_tag(Xlsx_sheet& sheet, const char* p, const char* last, bool& row_ready)
{
    Xlsx_scan& scan = sheet.scan;
    if (scan.where != Where::root) {
        return Got::unknown;
    }
    const char* i = p + 2;
    Qname name;
    const Got got = read_name(i, last, name);
    if (got != Got::done) {
        return got;
    }
    if (std::string_view(scan.open_names).substr(scan.opened.back()) != name.whole) {
        return Got::unknown;
    }
    while (i != last && is_space(*i)) {
        ++i;
    }
    if (i == last) {
        return Got::more;
    }
    if (*i != '>') {
        return Got::unknown;
    }
    scan.at += static_cast<std::size_t>(i + 1 - p);
    const auto tag = static_cast<Xlsx_tag>(scan.open_tags.back());
    scan.open_names.resize(scan.opened.back());
    scan.opened.pop_back();
    scan.open_tags.pop_back();
    if (scan.opened.empty()) {
        scan.where = Where::epilog;
    }
    if (tag != Xlsx_tag::other) {
        row_ready = xlsx_tag_end(sheet, tag);
    }
    return Got::done;
}

// A cell's value and its end, "<v>TEXT</v></c>" at i with TEXT printable ASCII and no
// reference, acted on at once as the tags one by one would be; i is left past it. False, with
// nothing done, for any other content, which is read a tag at a time.
bool quick_value_cell(Xlsx_sheet& sheet, const Xlsx_tag_attributes& placing, const char*& i,
                      const char* last)
{
    constexpr std::string_view kOpen = "<v>";
    constexpr std::string_view kClose = "</v></c>";
    if (static_cast<std::size_t>(last - i) < kOpen.size() + kClose.size() || i[0] != '<' ||
        i[1] != 'v' || i[2] != '>') {
        return false;
    }
    const char* const first = i + kOpen.size();
    const char* end = first;
    while (end != last && is_a(*end, kPlain)) {
        ++end;
    }
    if (end != last && *end != '<') {
        return false;
    }
    if (static_cast<std::size_t>(last - end) < kClose.size() ||
        std::memcmp(end, kClose.data(), kClose.size()) != 0) {
        return false;
    }
    xlsx_value_cell(sheet, placing, std::string_view(first, static_cast<std::size_t>(end - first)));
    i = end + kClose.size();
    return true;
}

// The tags of nearly every row, read without the general reader's bookkeeping: an element of
// SpreadsheetML below the root with no prefix, its attributes plain names with values of
// printable ASCII. For anything else, or bytes that run out, it does nothing and returns
// false, and the general reader reads the tag from its start.
bool quick_start_tag(Xlsx_sheet& sheet, const char* p, const char* last, bool& row_ready)
{
    Xlsx_scan& scan = sheet.scan;
    if (scan.where != Where::root || !scan.default_spreadsheet) {
        return false;
    }
    const char* i = p + 1;
    if (i == last || !is_name_start(*i)) {
        return false;
    }
    while (i != last && is_name_char(*i)) {
        ++i;
    }
    const std::string_view element(p + 1, static_cast<std::size_t>(i - p - 1));
    Span names[kMostAttributes];
    std::size_t count = 0;
    Xlsx_tag_attributes placing;
    bool empty = false;
    for (;;) {
        const char* const before = i;
        while (i != last && is_space(*i)) {
            ++i;
        }
        if (i == last) {
            return false;
        }
        if (*i == '>' || *i == '/') {
            empty = *i == '/';
            if (empty && (i + 1 == last || i[1] != '>')) {
                return false;
            }
            i += empty ? 2 : 1;
            break;
        }
        if (i == before || count == kMostAttributes || !is_name_start(*i)) {
            return false;
        }
        const char* const name_first = i;
        while (i != last && is_name_char(*i)) {
            ++i;
        }
        const std::string_view name(name_first, static_cast<std::size_t>(i - name_first));
        // A prefixed name or a declaration of a namespace: the general reader's.
        if (i + 1 >= last || *i != '=' || (i[1] != '"' && i[1] != '\'') || name == "xmlns") {
            return false;
        }
        const char quote = i[1];
        i += 2;
        const char* const value_first = i;
        // ']' is plain in a value, and a quote ends it.
        while (i != last && *i != quote) {
            if (!is_a(*i, kPlain) && *i != ']') {
                return false;
            }
            ++i;
        }
        if (i == last) {
            return false;
        }
        for (std::size_t k = 0; k != count; ++k) {
            if (view(names[k]) == name) {
                return false;
            }
        }
        names[count++] = {name.data(), name.size()};
        const std::string_view value(value_first, static_cast<std::size_t>(i - value_first));
        ++i;
        if (name.size() == 1) {
            switch (name[0]) {
                case 'r':
                    placing.r = value;
                    break;
                case 't':
                    placing.t = value;
                    break;
                case 's':
                    placing.s = value;
                    break;
                default:
                    break;
            }
        }
    }
    const Xlsx_tag known = xlsx_tag(element);
    if (known == Xlsx_tag::c && !empty && quick_value_cell(sheet, placing, i, last)) {
        scan.at += static_cast<std::size_t>(i - p);
        return true;
    }
    scan.at += static_cast<std::size_t>(i - p);
    if (!empty) {
        scan.opened.push_back(scan.open_names.size());
        scan.open_names += element;
        scan.open_tags.push_back(static_cast<unsigned char>(known));
    }
    if (known != Xlsx_tag::other) {
        xlsx_tag_start(sheet, known, placing);
        if (empty) {
            row_ready = xlsx_tag_end(sheet, known);
        }
    }
    return true;
}

// The end of the element open last, written as its start was, with no blank before '>'; false
// for the general reader to read it.
bool quick_end_tag(Xlsx_sheet& sheet, const char* p, const char* last, bool& row_ready)
{
    Xlsx_scan& scan = sheet.scan;
    if (scan.where != Where::root) {
        return false;
    }
    const std::string_view open = std::string_view(scan.open_names).substr(scan.opened.back());
    const char* const name = p + 2;
    if (static_cast<std::size_t>(last - name) <= open.size() || name[open.size()] != '>' ||
        std::memcmp(name, open.data(), open.size()) != 0) {
        return false;
    }
    scan.at += open.size() + 3;
    const auto tag = static_cast<Xlsx_tag>(scan.open_tags.back());
    scan.open_names.resize(scan.opened.back());
    scan.opened.pop_back();
    scan.open_tags.pop_back();
    if (scan.opened.empty()) {
        scan.where = Where::epilog;
    }
    if (tag != Xlsx_tag::other) {
        row_ready = xlsx_tag_end(sheet, tag);
    }
    return true;
}

// A pseudo-attribute of the XML declaration: blanks, its name, '=', its quoted value.
bool declared(std::string_view& rest, std::string_view name, std::string_view& value)
{
    std::size_t i = 0;
    while (i != rest.size() && is_space(rest[i])) {
        ++i;
    }
    if (i == 0 || rest.substr(i, name.size()) != name) {
        return false;
    }
    i += name.size();
    while (i != rest.size() && is_space(rest[i])) {
        ++i;
    }
    if (i == rest.size() || rest[i] != '=') {
        return false;
    }
    ++i;
    while (i != rest.size() && is_space(rest[i])) {
        ++i;
    }
    if (i == rest.size() || (rest[i] != '"' && rest[i] != '\'')) {
        return false;
    }
    const std::size_t close = rest.find(rest[i], i + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    value = rest.substr(i + 1, close - i - 1);
    rest.remove_prefix(close + 1);
    return true;
}

bool is_utf8_name(std::string_view name)
{
    static constexpr std::string_view kUtf8 = "utf-8";
    if (name.size() != kUtf8.size()) {
        return false;
    }
    for (std::size_t i = 0; i != name.size(); ++i) {
        const char c =
            name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kUtf8[i]) {
            return false;
        }
    }
    return true;
}

// The XML declaration at the part's start: version 1.0, in UTF-8 if it names an encoding.
Got xml_declaration(Xlsx_scan& scan, const char* p, const char* last)
{
    const std::string_view at(p, static_cast<std::size_t>(last - p));
    const std::size_t close = at.find("?>");
    if (close == std::string_view::npos) {
        return at.size() > 1024 ? Got::unknown : Got::more;
    }
    if (at.substr(0, 5) != "<?xml") {
        return Got::unknown;
    }
    std::string_view rest = at.substr(5, close - 5);
    std::string_view value;
    if (!declared(rest, "version", value) || value != "1.0") {
        return Got::unknown;
    }
    std::string_view next = rest;
    if (declared(next, "encoding", value)) {
        if (!is_utf8_name(value)) {
            return Got::unknown;
        }
        rest = next;
    }
    next = rest;
    if (declared(next, "standalone", value)) {
        if (value != "yes" && value != "no") {
            return Got::unknown;
        }
        rest = next;
    }
    for (const char c : rest) {
        if (!is_space(c)) {
            return Got::unknown;
        }
    }
    scan.at += close + 2;
    return Got::done;
}

// Text being read: the references it held replaced, in decoded, up to kept.
struct Text_read {
    std::string& decoded;
    bool decoding = false;
    const char* kept;
};

// "]]>", which no text may hold, at i (']'), or more when the bytes at hand cannot tell.
Got bracket(const char* i, const char* last)
{
    if (last - i < 3) {
        return Got::more;
    }
    return i[1] == ']' && i[2] == '>' ? Got::unknown : Got::done;
}

// A reference at i ('&'), replaced; i is left past it.
Got reference(const char*& i, const char* last, Text_read& read)
{
    const std::size_t span = std::min<std::size_t>(static_cast<std::size_t>(last - i), 12);
    const auto* semi = static_cast<const char*>(std::memchr(i, ';', span));
    if (semi == nullptr) {
        return last - i < 12 ? Got::more : Got::unknown;
    }
    if (!read.decoding) {
        read.decoded.clear();
        read.decoding = true;
    }
    read.decoded.append(read.kept, i);
    if (!reference_char(std::string_view(i + 1, static_cast<std::size_t>(semi - i - 1)),
                        read.decoded)) {
        return Got::unknown;
    }
    i = read.kept = semi + 1;
    return Got::done;
}

// A byte of text at i that is not plain ASCII; i is left past what it starts.
Got special(const char*& i, const char* last, bool line_ends_matter, Text_read& read)
{
    const auto c = static_cast<unsigned char>(*i);
    if (c == '\t' || c == '\n' || (c == '\r' && !line_ends_matter)) {
        ++i;
        return Got::done;
    }
    if (c == ']') {
        const Got got = bracket(i, last);
        i += got == Got::done ? 1 : 0;
        return got;
    }
    if (c == '&') {
        return reference(i, last, read);
    }
    if (c < 0x80) {
        return Got::unknown;
    }
    const Char_size u = utf8_char(i, last);
    if (!u.known) {
        return Got::unknown;
    }
    i += u.size;
    return u.size == 0 ? Got::more : Got::done;
}

// Character data within the root, from p to the next tag or as far as the bytes at hand
// let it be read whole, handed to the sheet's reader.
Got text(Xlsx_sheet& sheet, const char* p, const char* last)
{
    Xlsx_scan& scan = sheet.scan;
    const char* const data = scan.buffer.data();
    if (!scan.in_text) {
        scan.in_text = true;
        scan.text_start = scan.base + static_cast<std::uint64_t>(p - data);
        scan.cell_before_text = sheet.cell.size();
    }
    const bool line_ends_matter = sheet.taking;
    Text_read read{scan.decoded, false, p};
    const char* i = p;
    // Each byte is looked at once, for the next tag and for what expat would refuse.
    while (i != last) {
        const auto c = static_cast<unsigned char>(*i);
        if (is_a(*i, kPlain)) {
            ++i;
            continue;
        }
        if (c == '<') {
            break;
        }
        const Got got = special(i, last, line_ends_matter, read);
        if (got == Got::unknown) {
            return got;
        }
        if (got == Got::more) {
            break;
        }
    }
    if (sheet.taking) {
        if (read.decoding) {
            read.decoded.append(read.kept, i);
            xlsx_text(sheet, read.decoded);
        } else if (i != p) {
            xlsx_text(sheet, std::string_view(p, static_cast<std::size_t>(i - p)));
        }
    }
    scan.at = static_cast<std::size_t>(i - data);
    if (i != last && *i == '<') {
        scan.in_text = false;
        return Got::done;
    }
    return Got::more;
}

// Blanks before the root or after it.
Got blanks(Xlsx_scan& scan, const char* p, const char* last)
{
    const char* i = p;
    while (i != last && is_space(*i)) {
        ++i;
    }
    scan.at += static_cast<std::size_t>(i - p);
    if (i == last) {
        return Got::more;
    }
    return *i == '<' ? Got::done : Got::unknown;
}

// Tokens from the bytes at hand, until a row is ready or they run out.
Got scan_tokens(Xlsx_sheet& sheet, bool& row_ready)
{
    Xlsx_scan& scan = sheet.scan;
    while (scan.at != scan.size) {
        const char* const data = scan.buffer.data();
        const char* const p = data + scan.at;
        const char* const last = data + scan.size;
        Got got = Got::done;
        if (*p != '<') {
            got = scan.where == Where::root ? text(sheet, p, last) : blanks(scan, p, last);
        } else if (last - p < 2) {
            got = Got::more;
        } else if (p[1] == '/') {
            got = quick_end_tag(sheet, p, last, row_ready) ? Got::done
                                                           : end_tag(sheet, p, last, row_ready);
        } else if (p[1] == '?' && scan.base + scan.at == 0) {
            got = xml_declaration(scan, p, last);
        } else if (p[1] == '?' || p[1] == '!' || scan.where == Where::epilog) {
            got = Got::unknown;
        } else {
            got = quick_start_tag(sheet, p, last, row_ready) ? Got::done
                                                             : start_tag(sheet, p, last, row_ready);
        }
        if (got == Got::unknown) {
            // What is within the text goes to expat whole, from the text's start.
            if (scan.in_text) {
                scan.stopped_at = scan.text_start;
                sheet.cell.resize(scan.cell_before_text);
            } else {
                scan.stopped_at = scan.base + scan.at;
            }
            return got;
        }
        if (got == Got::more || row_ready) {
            return got;
        }
    }
    return Got::more;
}

// Reads the next block behind the bytes not yet scanned; false at the part's end.
bool read_block(Xlsx_scan& scan, Inflate_budget& budget)
{
    if (scan.part_ended) {
        return false;
    }
    if (scan.at != 0) {
        std::memmove(scan.buffer.data(), scan.buffer.data() + scan.at, scan.size - scan.at);
        scan.base += scan.at;
        scan.size -= scan.at;
        scan.at = 0;
    }
    if (scan.buffer.size() < scan.size + kBlock) {
        scan.buffer.resize(scan.size + kBlock);
    }
    const std::size_t n = read_part(scan.zip, budget, scan.buffer.data() + scan.size, kBlock);
    scan.size += n;
    scan.part_ended = n == 0;
    return n != 0;
}

}  // namespace

void open_xlsx_scan(Xlsx_scan& scan, Zip_archive& archive, const std::string& name,
                    const Inflate_budget& budget)
{
    scan.zip = open_sheet_part(archive, name, budget);
}

Scan_step scan_xlsx_sheet(Xlsx_sheet& sheet, Inflate_budget& budget)
{
    // A step as expat's: a block read once the last ran out, then tokens until a row is
    // ready or they run out; a fault's line is the one the step began on.
    Xlsx_scan& scan = sheet.scan;
    if (scan.wants_block) {
        const bool long_token = scan.size - scan.at > kLongestToken;
        if (long_token || !read_block(scan, budget)) {
            if (!long_token && scan.where == Where::epilog && scan.at == scan.size) {
                return Scan_step::ended;
            }
            scan.stopped_at = scan.in_text ? scan.text_start : scan.base + scan.at;
            if (scan.in_text) {
                sheet.cell.resize(scan.cell_before_text);
            }
            return Scan_step::unknown;
        }
    }
    bool row_ready = false;
    if (scan_tokens(sheet, row_ready) == Got::unknown) {
        return Scan_step::unknown;
    }
    scan.wants_block = !row_ready;
    return Scan_step::more;
}

}  // namespace fails_bench
