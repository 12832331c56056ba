#include "encoding/choice.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "encoding/iconv_text.h"
#include "encoding/sniff.h"
#include "fails_bench/printable.h"

namespace fails_bench {

namespace {

struct Byte_order_mark {
    std::string_view bytes;
    const char* encoding;  // as iconv names it
    const char* shown;
    std::size_t unit;
    bool big_endian;
};

// UTF-32LE's mark starts with UTF-16LE's, so it is looked for first.
constexpr Byte_order_mark kMarks[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE", "UTF-32", 4, false},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE", "UTF-32", 4, true},
    {std::string_view("\xFF\xFE", 2), "UTF-16LE", "UTF-16", 2, false},
    {std::string_view("\xFE\xFF", 2), "UTF-16BE", "UTF-16", 2, true},
    {std::string_view("\xEF\xBB\xBF", 3), "UTF-8", "UTF-8", 1, false},
};

// The name without case, hyphens or underscores, so that UTF-8, UTF-16 and UTF-32 are told
// however they are written.
std::string squeezed(const std::string& name)
{
    std::string key;
    for (const char c : name) {
        if (c != '-' && c != '_') {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

[[noreturn]] void refuse_at_start(Text_source& s, const std::string& why)
{
    s.refusal.emplace(1, "", why);
    throw *s.refusal;
}

// Takes up the encoding that source.encoding names. Returns the unit of UTF-8, UTF-16 or
// UTF-32, whose byte-order mark the first bytes may hold, or 0 for any other encoding.
std::size_t take_name(Text_source& s)
{
    s.said = Encoding_said::by_name;
    s.shown = printable(s.encoding);
    const std::string key = squeezed(s.encoding);
    if (key == "UTF8") {
        s.decoding = Text_decoding::utf8_only;
        return 1;
    }
    s.decoding = Text_decoding::converted;
    // Without a mark their byte order is little-endian, as Windows writes them, whatever
    // this system's iconv would assume.
    if (key == "UTF16" || key == "UTF32") {
        s.unit = key == "UTF16" ? 2 : 4;
        return s.unit;
    }
    // iconv would read a name cut at a NUL as another, and take options after a slash.
    if (s.encoding.find_first_of(std::string_view("/\0", 2)) == std::string::npos) {
        s.converter = open_to_utf8(s.encoding.c_str());
    }
    if (!s.converter) {
        throw std::invalid_argument("unknown encoding '" + s.shown +
                                    "' (iconv -l lists those this system knows)");
    }
    // For the messages, which quote a whole code unit and name surrogates.
    const bool little = key == "UTF16LE" || key == "UTF32LE";
    const bool big = key == "UTF16BE" || key == "UTF32BE";
    if (little || big) {
        s.unit = key.compare(0, 5, "UTF16") == 0 ? 2 : 4;
        s.big_endian = big;
    }
    return 0;
}

// Takes up what the byte-order mark at the start of first says, if it is of an encoding of
// unit bytes, or for any encoding when unit is 0. Returns the mark's size, 0 without one.
std::size_t take_mark(Text_source& s, std::string_view first, std::size_t unit)
{
    for (const Byte_order_mark& m : kMarks) {
        if ((unit == 0 || m.unit == unit) && first.substr(0, m.bytes.size()) == m.bytes) {
            if (s.said == Encoding_said::by_bytes) {
                s.said = Encoding_said::by_mark;
                s.shown = m.shown;
            }
            s.unit = m.unit;
            s.big_endian = m.big_endian;
            s.decoding = m.unit == 1 ? Text_decoding::utf8_only : Text_decoding::converted;
            if (m.unit != 1) {
                s.converter = converter_to_utf8(m.encoding);
            }
            return m.bytes.size();
        }
    }
    return 0;
}

bool looks_like_utf16(std::string_view first)
{
    const auto* b = reinterpret_cast<const unsigned char*>(first.data());
    return first.size() >= 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                                 (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0));
}

}  // namespace

bool encoding_known(const std::string& name)
{
    if (name.empty()) {
        return true;
    }
    Text_source s;
    s.encoding = name;
    try {
        take_name(s);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

void choose_encoding(Text_source& source, const Read_some& read_some)
{
    Text_source& s = source;
    const std::size_t named_unit = s.encoding.empty() ? 0 : take_name(s);
    char head[kSniffBytes];
    std::size_t size = 0;
    while (size != sizeof head && !s.input_ended) {
        const std::size_t n = read_some(head + size, sizeof head - size);
        s.input_ended = n == 0;
        size += n;
    }
    const std::string_view first(head, size);
    switch (sniff(first)) {
        case Input_bytes::zip:
            refuse_at_start(
                s, "the input is a ZIP archive, as .xlsx and .ods workbooks are, not text");
        case Input_bytes::ole2:
            refuse_at_start(s,
                            "the input is an OLE2 file, as .xls workbooks are, not text: save the "
                            "sheet as CSV");
        case Input_bytes::text:
            break;
    }
    std::size_t skipped = 0;
    if (s.encoding.empty()) {
        skipped = take_mark(s, first, 0);
        if (skipped == 0 && looks_like_utf16(first)) {
            refuse_at_start(s,
                            "the input looks like UTF-16 without a byte-order mark: save it as "
                            "UTF-8, or as UTF-16 with a byte-order mark");
        }
        if (skipped == 0) {
            s.decoding = Text_decoding::utf8;
            s.shown = "UTF-8";
        }
    } else if (named_unit != 0) {
        skipped = take_mark(s, first, named_unit);
        if (skipped == 0 && named_unit != 1) {
            s.converter = converter_to_utf8(named_unit == 2 ? "UTF-16LE" : "UTF-32LE");
        }
    }
    if (s.decoding == Text_decoding::converted) {
        s.in.assign(head + skipped, head + size);
        s.in_end = s.in.size();
    } else {
        std::memcpy(s.carry, head + skipped, size - skipped);
        s.carry_size = size - skipped;
    }
}

std::string encoding_said_by(const Text_source& source)
{
    return source.said == Encoding_said::by_name ? "the encoding that --encoding names"
                                                 : "the encoding its byte-order mark gives";
}

}  // namespace fails_bench
