#include "text_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace fails_bench {

namespace {

// Reads the first bytes of the input, however short the reads, or all of it when it is
// shorter.
void read_head(Text_source& s, const Read_some& read_some)
{
    while (s.head_size != sizeof s.head) {
        const std::size_t n = read_some(s.head + s.head_size, sizeof s.head - s.head_size);
        if (n == 0) {
            // A terminal's end of input is told once.
            s.head_ended = true;
            s.in_ended = true;
            break;
        }
        s.head_size += n;
    }
}

// Tells the encoding from the first bytes: a byte-order mark, or else UTF-8.
void detect_encoding(Text_source& s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.head);
    s.encoding = Text_encoding::utf8;
    if (s.head_size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        s.head_at = 3;
    } else if (s.head_size >= 2 &&
               ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        s.encoding = b[0] == 0xFF ? Text_encoding::utf16le : Text_encoding::utf16be;
        s.in.assign(s.head + 2, s.head + s.head_size);
        s.in_end = s.in.size();
        s.head_at = s.head_size;
    } else if (s.head_size == 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                                    (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0))) {
        throw Class_file_error(1, "",
                               "the input looks like UTF-16 without a byte-order mark: "
                               "save it as UTF-8, or as UTF-16 with a byte-order mark");
    }
}

// Reads more UTF-16 bytes, keeping the unread ones; false once the input has ended.
bool fill_units(Text_source& s, const Read_some& read_some)
{
    if (s.in_ended) {
        return false;
    }
    std::copy(s.in.begin() + static_cast<std::ptrdiff_t>(s.in_at),
              s.in.begin() + static_cast<std::ptrdiff_t>(s.in_end), s.in.begin());
    s.in_end -= s.in_at;
    s.in_at = 0;
    s.in.resize(std::size_t{64} << 10);
    const std::size_t n = read_some(s.in.data() + s.in_end, s.in.size() - s.in_end);
    s.in_ended = n == 0;
    s.in_end += n;
    return n != 0;
}

// The UTF-16 code unit at byte at of the unread input.
unsigned unit_at(const Text_source& s, std::size_t at)
{
    const bool little = s.encoding == Text_encoding::utf16le;
    const auto lo = static_cast<unsigned char>(s.in[at + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(s.in[at + (little ? 1 : 0)]);
    return static_cast<unsigned>(hi << 8 | lo);
}

[[noreturn]] void refuse_unpaired(const Text_source& s, unsigned unit)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unit);
    throw Class_file_error(s.lines + 1, "",
                           std::string("the UTF-16 input holds an unpaired "
                                       "surrogate, U+") +
                               hex);
}

// Takes the next character of the unread input, of which at least two bytes are at hand,
// and four where a surrogate pair may stand.
unsigned next_code_point(Text_source& s)
{
    unsigned c = unit_at(s, s.in_at);
    s.in_at += 2;
    if (c >= 0xD800 && c <= 0xDFFF) {
        const bool paired = c < 0xDC00 && s.in_end - s.in_at >= 2 &&
                            unit_at(s, s.in_at) >= 0xDC00 && unit_at(s, s.in_at) <= 0xDFFF;
        if (!paired) {
            refuse_unpaired(s, c);
        }
        c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(s, s.in_at) - 0xDC00);
        s.in_at += 2;
    }
    return c;
}

// Puts the UTF-8 bytes of c, which needs more than one, in s.out, to be handed out.
void put_utf8(Text_source& s, unsigned c)
{
    s.out_at = 0;
    if (c < 0x800) {
        s.out[0] = static_cast<char>(0xC0 | c >> 6);
        s.out[1] = static_cast<char>(0x80 | (c & 0x3F));
        s.out_size = 2;
    } else if (c < 0x10000) {
        s.out[0] = static_cast<char>(0xE0 | c >> 12);
        s.out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s.out[2] = static_cast<char>(0x80 | (c & 0x3F));
        s.out_size = 3;
    } else {
        s.out[0] = static_cast<char>(0xF0 | c >> 18);
        s.out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s.out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s.out[3] = static_cast<char>(0x80 | (c & 0x3F));
        s.out_size = 4;
    }
}

std::size_t read_utf16(Text_source& s, const Read_some& read_some, char* buf, std::size_t room)
{
    std::size_t got = 0;
    while (got != room) {
        if (s.out_at != s.out_size) {
            buf[got++] = s.out[s.out_at++];
            continue;
        }
        // A surrogate pair needs four bytes at hand.
        if (s.in_end - s.in_at < 4 && !s.in_ended) {
            if (got != 0) {
                break;
            }
            fill_units(s, read_some);
            continue;
        }
        if (s.in_end - s.in_at < 2) {
            if (s.in_end != s.in_at) {
                throw Class_file_error(s.lines + 1, "",
                                       "the UTF-16 input ends in the middle of a character");
            }
            break;
        }
        const unsigned c = next_code_point(s);
        if (c < 0x80) {
            s.lines += c == '\n' ? 1 : 0;
            buf[got++] = static_cast<char>(c);
            continue;
        }
        put_utf8(s, c);
    }
    return got;
}

}  // namespace

std::size_t read_text(Text_source& source, const Read_some& read_some, char* buf, std::size_t room)
{
    if (source.encoding == Text_encoding::unknown) {
        read_head(source, read_some);
        detect_encoding(source);
    }
    if (source.encoding != Text_encoding::utf8) {
        return read_utf16(source, read_some, buf, room);
    }
    if (source.head_at != source.head_size) {
        const std::size_t n = std::min(room, source.head_size - source.head_at);
        std::memcpy(buf, source.head + source.head_at, n);
        source.head_at += n;
        return n;
    }
    return source.head_ended ? 0 : read_some(buf, room);
}

Class_file_error cr_line_ends()
{
    return Class_file_error(1, "",
                            "lines end in CR alone, as in files of old Macs: save the class "
                            "with LF or CRLF line ends");
}

bool has_cr_line_ends(const char* first, const char* last)
{
    const auto* cr =
        static_cast<const char*>(std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    return cr != nullptr && last - cr > 1;
}

}  // namespace fails_bench
