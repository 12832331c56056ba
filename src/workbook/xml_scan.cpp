#include "workbook/xml_scan.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "text/utf8.h"

namespace fails_bench {

namespace {

// The same reads as expat is fed, so that inflating fails after the same rows.
constexpr std::size_t kBlock = std::size_t{64} << 10;
// A tag longer than this is left to expat, which bounds what it holds.
constexpr std::size_t kLongestToken = std::size_t{256} << 10;

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

using Where = Xml_scan::Where;

// What reading a token came to.
enum class Got : unsigned char {
    done,     // read, and acted on
    more,     // it runs past the bytes at hand
    unknown,  // not one the scanner reads: stopped_at says where expat's events count
};

bool is_space(char c)
{
    return xml_space(c);
}

bool has_class(char c, Xml_byte_class k)
{
    return xml_byte_is(c, k);
}

bool is_name_start(char c)
{
    return has_class(c, kNameStart);
}

bool is_name_char(char c)
{
    return has_class(c, kNameChar);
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

// A character beyond ASCII at i, which i is left past: more when it runs past last, unknown
// when it is no XML character in UTF-8.
Got beyond_ascii(const char*& i, const char* last)
{
    const Char_size u = utf8_char(i, last);
    if (!u.known) {
        return Got::unknown;
    }
    i += u.size;
    return u.size == 0 ? Got::more : Got::done;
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

// A name read whole, split at its colon.
Qname split(std::string_view whole)
{
    const std::size_t colon = whole.find(':');
    if (colon == std::string_view::npos) {
        return Qname{std::string_view(), whole, whole};
    }
    return Qname{whole.substr(0, colon), whole.substr(colon + 1), whole};
}

// One part of a name at i, a prefix or a local name, its characters ASCII; i is left past it,
// on the byte after, which is there.
Got name_part(const char*& i, const char* last)
{
    if (i == last) {
        return Got::more;
    }
    if (!is_name_start(*i)) {
        return Got::unknown;
    }
    while (i != last && is_name_char(*i)) {
        ++i;
    }
    return i == last ? Got::more : Got::done;
}

// A name at i, with a prefix or none, its characters ASCII; i is left past it.
Got read_name(const char*& i, const char* last, Qname& name)
{
    const char* const first = i;
    Got got = name_part(i, last);
    if (got != Got::done) {
        return got;
    }
    const char* local = first;
    name.prefix = std::string_view();
    if (*i == ':') {
        local = ++i;
        got = name_part(i, last);
        if (got != Got::done) {
            return got;
        }
        if (*i == ':') {
            return Got::unknown;
        }
        name.prefix = std::string_view(first, static_cast<std::size_t>(local - 1 - first));
    }
    name.local = std::string_view(local, static_cast<std::size_t>(i - local));
    name.whole = std::string_view(first, static_cast<std::size_t>(i - first));
    return Got::done;
}

// A reference at i ('&'), up to its ';' within the next 12 bytes, its character put in out;
// i is left past it.
Got reference_at(const char*& i, const char* last, std::string& out)
{
    const std::size_t span = std::min<std::size_t>(static_cast<std::size_t>(last - i), 12);
    const auto* semi = static_cast<const char*>(std::memchr(i, ';', span));
    if (semi == nullptr) {
        return last - i < 12 ? Got::more : Got::unknown;
    }
    if (!reference_char(std::string_view(i + 1, static_cast<std::size_t>(semi - i - 1)), out)) {
        return Got::unknown;
    }
    i = semi + 1;
    return Got::done;
}

// A character of a value at i that is not plain: the quote that does not close it, a
// reference (checked into scratch), or a character beyond ASCII; i is left past it.
Got value_char(const char*& i, const char* last, bool& references, std::string& scratch)
{
    const auto c = static_cast<unsigned char>(*i);
    if (c == '"' || c == '\'') {
        ++i;
        return Got::done;
    }
    if (c == '&') {
        references = true;
        return reference_at(i, last, scratch);
    }
    if (c < 0x80) {
        // '<', or a line end or tab, which expat would make a space, or no character.
        return Got::unknown;
    }
    return beyond_ascii(i, last);
}

// An attribute's quoted value at i, with no line end or tab (which expat would make spaces)
// and nothing that is no character; i is left past its closing quote. Its references are
// checked here, into scratch, and replaced once the tag is read whole.
Got read_value(const char*& i, const char* last, std::string_view& value, bool& references,
               std::string& scratch)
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
        while (i != last && has_class(*i, kPlainValue)) {
            ++i;
        }
        if (i == last) {
            return Got::more;
        }
        if (*i == quote) {
            break;
        }
        const Got got = value_char(i, last, references, scratch);
        if (got != Got::done) {
            return got;
        }
    }
    value = std::string_view(first, static_cast<std::size_t>(i - first));
    ++i;
    return Got::done;
}

// The kind of the namespace of prefix, or -1 for a prefix the root did not declare. The
// place of each prefix found is kept by a hash of it, so that the few a part uses on every tag
// are found at once among the many the root declares.
int prefix_kind(Xml_scan& scan, std::string_view prefix)
{
    const std::vector<Xml_prefix>& p = scan.prefixes;
    const std::size_t front = static_cast<unsigned char>(prefix.front());
    const std::size_t back = static_cast<unsigned char>(prefix.back());
    const std::size_t hash =
        (prefix.size() * 31 + front * 7 + back) % std::size(scan.prefix_places);
    unsigned char& place = scan.prefix_places[hash];
    if (place < p.size() && p[place].prefix == prefix) {
        return p[place].kind;
    }
    for (std::size_t k = 0; k != p.size(); ++k) {
        if (p[k].prefix == prefix) {
            place = static_cast<unsigned char>(k);
            return p[k].kind;
        }
    }
    return -1;
}

// Takes the root's declarations of namespaces; false for any the scanner leaves to expat:
// one of XML's own, a prefix undeclared, two prefixes of one namespace.
bool declare(Xml_scan& scan, const Xml_scan_reader& reader, const Qname& name, std::string_view uri)
{
    if (uri == kXmlUri || uri == kXmlnsUri) {
        return false;
    }
    if (name.prefix.empty()) {
        scan.default_uri = uri;
        scan.default_kind = uri.empty() ? kXmlNoNamespace : reader.kind(uri);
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
    scan.prefixes.push_back(
        Xml_prefix{std::string(name.local), std::string(uri), reader.kind(uri)});
    return true;
}

bool is_declaration(const Qname& name)
{
    return name.prefix.empty() ? name.local == "xmlns" : name.prefix == "xmlns";
}

// A declaration among a root's attributes, until the root's namespaces are taken.
constexpr unsigned char kDeclaration = 0xFF;
// A prefixed attribute of the root, whose namespace is known once they are.
constexpr unsigned char kRootPrefixed = 0xFE;

// A tag being read: its attributes' names as written, beside what the reader gets.
struct Tag_read {
    Xml_span names[kMostScanAttributes];
    Xml_scan_tag tag;
    bool empty = false;       // the tag ends in "/>"
    bool references = false;  // a value holds a reference
};

// One attribute at i: its name, '=' and its quoted value.
Got read_attribute(const char*& i, const char* last, Qname& name, std::string_view& value,
                   bool& references, std::string& scratch)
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
    return read_value(i, last, value, references, scratch);
}

// Takes an attribute read: false for one the scanner leaves to expat (twice on the tag, a
// namespace declared below the root, a prefix the root did not declare).
bool take_attribute(Xml_scan& scan, bool root, const Qname& name, std::string_view value,
                    Tag_read& read)
{
    std::size_t& count = read.tag.count;
    for (std::size_t k = 0; k != count; ++k) {
        if (view(read.names[k]) == name.whole) {
            return false;
        }
    }
    read.names[count] = span_of(name.whole);
    Xml_scan_attribute& a = read.tag.attributes[count];
    ++count;
    a.local = span_of(name.local);
    a.value = span_of(value);
    if (is_declaration(name)) {
        a.kind = kDeclaration;
        return root;
    }
    if (name.prefix.empty()) {
        a.kind = kXmlNoNamespace;
    } else if (name.prefix == "xml") {
        a.kind = kXmlOtherNamespace;
    } else if (root) {
        // The root's own prefixes are known once all its attributes are read.
        a.kind = kRootPrefixed;
    } else {
        const int kind = prefix_kind(scan, name.prefix);
        if (kind < 0) {
            return false;
        }
        a.kind = static_cast<unsigned char>(kind);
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
Got read_attributes(Xml_scan& scan, bool root, const char*& i, const char* last, Tag_read& read)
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
            return close_tag(i, last, read.empty);
        }
        if (i == before || read.tag.count == kMostScanAttributes) {
            return Got::unknown;
        }
        Qname name;
        std::string_view value;
        const Got got = read_attribute(i, last, name, value, read.references, scan.decoded);
        if (got != Got::done) {
            return got;
        }
        if (!take_attribute(scan, root, name, value, read)) {
            return Got::unknown;
        }
    }
}

// The namespaces the root declares, then its prefixed attributes' kinds; its declarations
// are no attributes the reader gets.
bool root_namespaces(Xml_scan& scan, const Xml_scan_reader& reader, Tag_read& read)
{
    Xml_scan_tag& tag = read.tag;
    for (std::size_t k = 0; k != tag.count; ++k) {
        if (tag.attributes[k].kind == kDeclaration &&
            !declare(scan, reader, split(view(read.names[k])), view(tag.attributes[k].value))) {
            return false;
        }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k != tag.count; ++k) {
        Xml_scan_attribute a = tag.attributes[k];
        if (a.kind == kDeclaration) {
            continue;
        }
        if (a.kind == kRootPrefixed) {
            const int kind = prefix_kind(scan, split(view(read.names[k])).prefix);
            if (kind < 0) {
                return false;
            }
            a.kind = static_cast<unsigned char>(kind);
        }
        read.names[kept] = read.names[k];
        tag.attributes[kept++] = a;
    }
    tag.count = kept;
    return true;
}

// Replaces the references of the tag's values, in scan.decoded.
void decode_values(Xml_scan& scan, Xml_scan_tag& tag)
{
    std::string& out = scan.decoded;
    out.clear();
    std::size_t room = 0;
    for (std::size_t k = 0; k != tag.count; ++k) {
        room += tag.attributes[k].value.size;
    }
    // No value grows, so that none moves while the next is decoded.
    out.reserve(room);
    for (std::size_t k = 0; k != tag.count; ++k) {
        Xml_span& value = tag.attributes[k].value;
        if (view(value).find('&') == std::string_view::npos) {
            continue;
        }
        const std::size_t first = out.size();
        const char* i = value.first;
        const char* const last = i + value.size;
        while (i != last) {
            if (*i != '&') {
                out += *i++;
            } else {
                reference_at(i, last, out);
            }
        }
        value = Xml_span{out.data() + first, out.size() - first};
    }
}

// The kind of an element's namespace, or -1 for a prefix the scanner leaves to expat.
int element_kind(Xml_scan& scan, const Qname& element)
{
    if (element.prefix.empty()) {
        return scan.default_kind;
    }
    if (element.prefix == "xml" || element.prefix == "xmlns") {
        return -1;
    }
    return prefix_kind(scan, element.prefix);
}

// The start of an element at p ('<'), with its attributes, handed to the reader.
Got start_tag(Xml_scan& scan, const Xml_scan_reader& reader, const char* p, const char* last,
              bool& pause)
{
    const char* i = p + 1;
    Qname element;
    Got got = read_name(i, last, element);
    if (got != Got::done) {
        return got;
    }
    const bool root = scan.where == Where::prolog;
    Tag_read read;
    got = read_attributes(scan, root, i, last, read);
    if (got != Got::done) {
        return got;
    }
    if (root && !root_namespaces(scan, reader, read)) {
        return Got::unknown;
    }
    const int kind = element_kind(scan, element);
    if (kind < 0) {
        return Got::unknown;
    }
    if (read.references) {
        decode_values(scan, read.tag);
    }
    read.tag.kind = static_cast<unsigned char>(kind);
    read.tag.local = span_of(element.local);

    scan.at += static_cast<std::size_t>(i - p);
    scan.where = Where::root;
    if (!read.empty) {
        scan.opened.push_back(scan.open_names.size());
        scan.open_names += element.whole;
    } else if (root) {
        scan.where = Where::epilog;
    }
    const unsigned char code = reader.start(reader.owner, read.tag, pause);
    if (read.empty) {
        pause = reader.end(reader.owner, code) || pause;
    } else {
        scan.open_codes.push_back(code);
    }
    return Got::done;
}

// The end of the element open last, at p ('<').
Got end_tag(Xml_scan& scan, const Xml_scan_reader& reader, const char* p, const char* last,
            bool& pause)
{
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
    const unsigned char code = scan.open_codes.back();
    scan.open_names.resize(scan.opened.back());
    scan.opened.pop_back();
    scan.open_codes.pop_back();
    if (scan.opened.empty()) {
        scan.where = Where::epilog;
    }
    pause = reader.end(reader.owner, code);
    return Got::done;
}

// The end of the element open last written as its start was, with no blank before '>', read
// without reading its name again; false, with nothing done, for end_tag to read it.
bool quick_end_tag(Xml_scan& scan, const Xml_scan_reader& reader, const char* p, const char* last,
                   bool& pause)
{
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
    const unsigned char code = scan.open_codes.back();
    scan.open_names.resize(scan.opened.back());
    scan.opened.pop_back();
    scan.open_codes.pop_back();
    if (scan.opened.empty()) {
        scan.where = Where::epilog;
    }
    pause = reader.end(reader.owner, code);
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
Got xml_declaration(Xml_scan& scan, const char* p, const char* last)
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

// "]]>", which no text may hold, at i (']'), or more when the bytes at hand cannot tell.
Got bracket(const char* i, const char* last)
{
    if (last - i < 3) {
        return Got::more;
    }
    return i[1] == ']' && i[2] == '>' ? Got::unknown : Got::done;
}

// Text being read: the references it held replaced, in decoded, up to kept.
struct Text_read {
    std::string& decoded;
    bool decoding = false;
    const char* kept;
};

// A reference at i ('&'), replaced; i is left past it.
Got reference(const char*& i, const char* last, Text_read& read)
{
    if (!read.decoding) {
        read.decoded.clear();
        read.decoding = true;
    }
    read.decoded.append(read.kept, i);
    const Got got = reference_at(i, last, read.decoded);
    read.kept = i;
    return got;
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
    return beyond_ascii(i, last);
}

// Character data within the root, from p to the next tag, handed to the reader whole: when
// it runs past the bytes at hand it is read again from p with the next block, so that what
// the reader takes is never taken again from expat.
Got text(Xml_scan& scan, const Xml_scan_reader& reader, const char* p, const char* last)
{
    const bool taking = reader.taking(reader.owner);
    Text_read read{scan.decoded, false, p};
    const char* i = p;
    // Each byte is looked at once, for the next tag and for what expat would refuse.
    while (i != last) {
        if (has_class(*i, kPlainText)) {
            ++i;
            continue;
        }
        if (*i == '<') {
            break;
        }
        const Got got = special(i, last, taking, read);
        if (got != Got::done) {
            return got;
        }
    }
    if (i == last) {
        return Got::more;
    }
    if (taking) {
        if (read.decoding) {
            read.decoded.append(read.kept, i);
            reader.text(reader.owner, read.decoded);
        } else if (i != p) {
            reader.text(reader.owner, std::string_view(p, static_cast<std::size_t>(i - p)));
        }
    }
    scan.at = static_cast<std::size_t>(i - scan.buffer.data());
    return Got::done;
}

// Blanks before the root or after it.
Got blanks(Xml_scan& scan, const char* p, const char* last)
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

// Tokens from the bytes at hand, until the reader pauses or they run out.
Got scan_tokens(Xml_scan& scan, const Xml_scan_reader& reader, bool& pause)
{
    while (scan.at != scan.size) {
        const char* const data = scan.buffer.data();
        const char* const p = data + scan.at;
        const char* const last = data + scan.size;
        Got got = Got::done;
        if (*p != '<') {
            got = scan.where == Where::root ? text(scan, reader, p, last) : blanks(scan, p, last);
        } else if (last - p < 2) {
            got = Got::more;
        } else if (p[1] == '/') {
            got = quick_end_tag(scan, reader, p, last, pause)
                      ? Got::done
                      : end_tag(scan, reader, p, last, pause);
        } else if (p[1] == '?' && scan.base + scan.at == 0) {
            got = xml_declaration(scan, p, last);
        } else if (p[1] == '?' || p[1] == '!' || scan.where == Where::epilog) {
            got = Got::unknown;
        } else if (scan.where == Where::root && reader.quick_start != nullptr &&
                   reader.quick_start(reader.owner, scan, p, last, pause)) {
            got = Got::done;
        } else {
            got = start_tag(scan, reader, p, last, pause);
        }
        if (got == Got::unknown) {
            scan.stopped_at = scan.base + scan.at;
            return got;
        }
        if (got == Got::more || pause) {
            return got;
        }
    }
    return Got::more;
}

// Reads the next block behind the bytes not yet scanned; false at the part's end.
bool read_block(Xml_scan& scan, Inflate_budget& budget)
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

void open_xml_scan(Xml_scan& scan, Zip_archive& archive, const std::string& name,
                   const Inflate_budget& budget)
{
    scan.zip = open_part(archive, name, budget);
}

Scan_step step_xml_scan(Xml_scan& scan, const Xml_scan_reader& reader, Inflate_budget& budget)
{
    // A step as expat's: a block read once the last ran out, then tokens until the reader
    // pauses or they run out.
    if (scan.wants_block) {
        const bool long_token = scan.size - scan.at > kLongestToken;
        if (long_token || !read_block(scan, budget)) {
            if (!long_token && scan.where == Where::epilog && scan.at == scan.size) {
                return Scan_step::ended;
            }
            scan.stopped_at = scan.base + scan.at;
            return Scan_step::unknown;
        }
    }
    bool pause = false;
    if (scan_tokens(scan, reader, pause) == Got::unknown) {
        return Scan_step::unknown;
    }
    scan.wants_block = !pause;
    return Scan_step::more;
}

}  // namespace fails_bench
