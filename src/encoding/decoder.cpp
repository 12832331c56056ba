#include "encoding/decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "encoding/choice.h"
#include "fails_bench/printable.h"
#include "text/utf8.h"

namespace fails_bench {

namespace {

// Bytes read at a time for conversion.
constexpr std::size_t kInBytes = std::size_t{64} << 10;

constexpr const char* kNameIt = "name its encoding with --encoding=NAME";

// What a text cut from the input by decoding ends with.
struct Decoded {
    std::size_t size = 0;   // of the text, 0 only at the end of the input or a refusal
    bool switched = false;  // Windows-1252 is taken for the bytes after the text
    std::string refusal;    // why the bytes after the text are refused; empty if they are not
};

Decoded text_of(std::size_t size)
{
    return {size, false, std::string()};
}

Decoded refused(std::size_t size, std::string why)
{
    return {size, false, std::move(why)};
}

// "byte 0xFC is" or "bytes 00 00 11 00 are": the bytes a message quotes.
std::string bytes_are(const char* first, std::size_t size)
{
    char hex[8];
    if (size == 1) {
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(*first));
        return std::string("byte ") + hex + " is";
    }
    std::string text = "bytes";
    for (std::size_t i = 0; i != size; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(first[i]));
        text += hex;
    }
    return text + " are";
}

// Windows-1252 has no character at these.
bool windows_1252_has(unsigned char byte)
{
    return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

// The text before a byte at `at` that is not UTF-8, in [text, end): refused, or the bytes
// from there on read as Windows-1252.
Decoded not_utf8(Text_source& s, const char* text, const char* at, const char* end)
{
    const auto before = static_cast<std::size_t>(at - text);
    const auto byte = static_cast<unsigned char>(*at);
    if (s.decoding == Text_decoding::utf8_only) {
        if (utf8_sequence(at, end).kind == Utf8_kind::cut_short) {
            return refused(before, "the UTF-8 input ends in the middle of a character");
        }
        return refused(before, bytes_are(at, 1) + " not UTF-8, " + encoding_said_by(s));
    }
    if (s.multibyte_seen) {
        return refused(before, bytes_are(at, 1) +
                                   " not UTF-8, though the text before it is: save the class "
                                   "in one encoding, or " +
                                   kNameIt);
    }
    if (!windows_1252_has(byte)) {
        return refused(before, bytes_are(at, 1) + " neither UTF-8 nor Windows-1252: " + kNameIt);
    }
    s.converter = converter_to_utf8("WINDOWS-1252");
    s.decoding = Text_decoding::windows_1252;
    s.shown = "Windows-1252";
    const auto rest = static_cast<std::size_t>(end - at);
    s.in.resize(std::max(kInBytes, rest));
    std::memcpy(s.in.data(), at, rest);
    s.in_at = 0;
    s.in_clean = 0;
    s.in_end = rest;
    return {before, true, std::string()};
}

// Reads UTF-8 straight into out, and hands out as much of it as is whole characters. With
// Text_decoding::utf8 a byte that is not UTF-8 ends the text: Windows-1252 is taken from
// there on where no UTF-8 character of two bytes or more came before.
Decoded decode_utf8(Text_source& s, const Read_some& read_some, char* out, std::size_t room)
{
    for (;;) {
        std::size_t size = s.carry_size;
        std::memcpy(out, s.carry, size);
        s.carry_size = 0;
        if (!s.input_ended) {
            const std::size_t n = read_some(out + size, room - size);
            s.input_ended = n == 0;
            size += n;
        }
        const char* const end = out + size;
        const char* at = out;
        while ((at = skip_ascii(at, end)) != end) {
            const Utf8_sequence c = utf8_sequence(at, end);
            if (c.kind == Utf8_kind::whole) {
                s.multibyte_seen = true;
                at += c.size;
            } else if (c.kind == Utf8_kind::cut_short && !s.input_ended) {
                s.carry_size = static_cast<std::size_t>(end - at);
                std::memcpy(s.carry, at, s.carry_size);
                break;
            } else {
                return not_utf8(s, out, at, end);
            }
        }
        const auto text = static_cast<std::size_t>(at - out);
        if (text != 0 || s.input_ended) {
            return text_of(text);
        }
    }
}

// Keeps the bytes not yet converted and reads more after them.
void refill(Text_source& s, const Read_some& read_some)
{
    const std::size_t left = s.in_end - s.in_at;
    std::memmove(s.in.data(), s.in.data() + s.in_at, left);
    s.in_clean = s.in_clean > s.in_at ? s.in_clean - s.in_at : 0;
    s.in_at = 0;
    s.in_end = left;
    if (s.in.size() < kInBytes) {
        s.in.resize(kInBytes);
    }
    const std::size_t n = read_some(s.in.data() + s.in_end, s.in.size() - s.in_end);
    s.input_ended = n == 0;
    s.in_end += n;
}

// The end of the bytes read that are Windows-1252 text: where a UTF-8 character of two bytes
// or more starts, or may start once more is read.
std::size_t windows_1252_end(Text_source& s)
{
    const char* const first = s.in.data();
    const char* const end = first + s.in_end;
    const char* at = first + s.in_clean;
    while ((at = skip_ascii(at, end)) != end) {
        const Utf8_kind kind = utf8_sequence(at, end).kind;
        if (kind == Utf8_kind::whole || (kind == Utf8_kind::cut_short && !s.input_ended)) {
            break;
        }
        ++at;
    }
    s.in_clean = static_cast<std::size_t>(at - first);
    return s.in_clean;
}

// The UTF-16 code unit at p.
unsigned utf16_unit(const Text_source& s, const char* p)
{
    const auto b0 = static_cast<unsigned char>(p[0]);
    const auto b1 = static_cast<unsigned char>(p[1]);
    return s.big_endian ? (static_cast<unsigned>(b0) << 8U | b1)
                        : (static_cast<unsigned>(b1) << 8U | b0);
}

// Why the bytes that iconv stopped at are refused: invalid, or cut short by the end.
std::string converted_refusal(const Text_source& s, bool at_end)
{
    const char* const at = s.in.data() + s.in_at;
    const std::size_t left = s.in_end - s.in_at;
    if (s.decoding == Text_decoding::windows_1252) {
        return bytes_are(at, 1) + " neither UTF-8 nor Windows-1252: " + kNameIt;
    }
    if (s.unit == 2 && left >= 2) {
        const unsigned unit = utf16_unit(s, at);
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unit);
            return "the " + s.shown + " input holds an unpaired surrogate, U+" + hex;
        }
    }
    if (at_end) {
        return "the " + s.shown + " input ends in the middle of a character";
    }
    return bytes_are(at, std::min(s.unit, left)) + " not a character in " + s.shown + ", " +
           encoding_said_by(s);
}

// Converts the bytes read into out, reading more as they are used up. With
// Text_decoding::windows_1252 a UTF-8 character of two bytes or more ends the text.
Decoded decode_converted(Text_source& s, const Read_some& read_some, char* out, std::size_t room)
{
    std::size_t written = 0;
    for (;;) {
        const std::size_t limit =
            s.decoding == Text_decoding::windows_1252 ? windows_1252_end(s) : s.in_end;
        const Iconv_result r = to_utf8(s.converter.get(), s.in.data() + s.in_at, limit - s.in_at,
                                       out + written, room - written);
        s.in_at += r.read;
        std::size_t made = r.written;
        // A byte-order mark that the named encoding does not take as one.
        if (s.at_start && s.said == Encoding_said::by_name && made >= 3 &&
            std::memcmp(out, "\xEF\xBB\xBF", 3) == 0) {
            std::memmove(out, out + 3, made - 3);
            made -= 3;
        }
        s.at_start = s.at_start && r.written == 0;
        written += made;
        if (r.stop == Iconv_stop::output_full) {
            return text_of(written);
        }
        if (r.stop == Iconv_stop::invalid) {
            return refused(written, converted_refusal(s, false));
        }
        if (s.in_at == limit && limit != s.in_end) {
            const char* const at = s.in.data() + limit;
            const Utf8_sequence c = utf8_sequence(at, s.in.data() + s.in_end);
            if (c.kind == Utf8_kind::whole) {
                return refused(written, "'" + printable(std::string_view(at, c.size)) +
                                            "' is UTF-8, but line " +
                                            std::to_string(s.guessed_line) +
                                            " is not and was read as Windows-1252: save the "
                                            "class in one encoding, or " +
                                            kNameIt);
            }
        }
        if (written != 0) {
            return text_of(written);
        }
        if (s.input_ended) {
            if (s.in_at != s.in_end) {
                return refused(0, converted_refusal(s, true));
            }
            return text_of(finish_utf8(s.converter.get(), out, room));
        }
        refill(s, read_some);
    }
}

// Makes lines that end in CR alone end in LF, in the text that decoding made; at_end says
// that what follows it is not LF. Returns the size of the text to hand out: one less where
// it ends in a CR that does not yet tell how lines end.
std::size_t end_lines(Text_source& s, char* text, std::size_t size, bool at_end)
{
    if (s.line_ends == Line_ends::unknown) {
        char* const end = text + size;
        const char* const at =
            std::find_if(text, end, [](char c) { return c == '\n' || c == '\r'; });
        if (at == end) {
            return size;
        }
        if (*at == '\r' && at + 1 == end && !at_end) {
            s.cr_held = true;
            return size - 1;
        }
        s.line_ends =
            *at == '\r' && (at + 1 == end || at[1] != '\n') ? Line_ends::cr : Line_ends::as_read;
    }
    if (s.line_ends == Line_ends::as_read) {
        return size;
    }
    char* put = text;
    for (const char* at = text; at != text + size; ++at) {
        // A CRLF among lines that end in CR is one line end.
        if (*at == '\n' && s.after_cr) {
            s.after_cr = false;
            continue;
        }
        s.after_cr = *at == '\r';
        *put++ = s.after_cr ? '\n' : *at;
    }
    return static_cast<std::size_t>(put - text);
}

// The LFs in [first, last). A byte counter over runs of 255 bytes lets the compiler compare
// a vector of bytes at a time, where std::count widens each to a ptrdiff_t: eight times
// faster, which keeps counting from costing more than reading a class.
std::size_t count_lf(const char* first, const char* last)
{
    std::size_t total = 0;
    while (first != last) {
        const std::size_t run = std::min<std::size_t>(static_cast<std::size_t>(last - first), 255);
        unsigned char in_run = 0;
        for (std::size_t i = 0; i != run; ++i) {
            in_run = static_cast<unsigned char>(in_run + (first[i] == '\n' ? 1 : 0));
        }
        total += in_run;
        first += run;
    }
    return total;
}

// Hands out the next text into out, room bytes of it at most; room holds any character.
std::size_t produce(Text_source& s, const Read_some& read_some, char* out, std::size_t room)
{
    for (;;) {
        std::size_t held = 0;
        if (s.cr_held) {
            out[0] = '\r';
            held = 1;
            s.cr_held = false;
        }
        const bool as_utf8 =
            s.decoding == Text_decoding::utf8 || s.decoding == Text_decoding::utf8_only;
        const Decoded d = as_utf8 ? decode_utf8(s, read_some, out + held, room - held)
                                  : decode_converted(s, read_some, out + held, room - held);
        const bool stopped = d.size == 0 || !d.refusal.empty();
        const std::size_t size = end_lines(s, out, held + d.size, stopped || d.switched);
        s.lines += count_lf(out, out + size);
        if (d.switched) {
            s.guessed_line = s.lines + 1;
            if (s.note) {
                s.note(s.guessed_line,
                       "no byte-order mark, and this line is not UTF-8: read as "
                       "Windows-1252 (--encoding=NAME reads another)");
            }
        }
        if (!d.refusal.empty()) {
            s.refusal.emplace(s.lines + 1, "", d.refusal);
        }
        if (size != 0 || (stopped && !d.switched)) {
            return size;
        }
    }
}

}  // namespace

std::size_t read_text(Text_source& source, const Read_some& read_some, char* buf, std::size_t room)
{
    Text_source& s = source;
    if (s.spill_at == s.spill_size) {
        if (s.refusal) {
            throw *s.refusal;
        }
        if (s.decoding == Text_decoding::unknown) {
            choose_encoding(s, read_some);
        }
        if (room >= sizeof s.spill) {
            const std::size_t n = produce(s, read_some, buf, room);
            if (n == 0 && s.refusal) {
                throw *s.refusal;
            }
            return n;
        }
        s.spill_at = 0;
        s.spill_size = produce(s, read_some, s.spill, sizeof s.spill);
        if (s.spill_size == 0 && s.refusal) {
            throw *s.refusal;
        }
    }
    const std::size_t n = std::min(room, s.spill_size - s.spill_at);
    std::memcpy(buf, s.spill + s.spill_at, n);
    s.spill_at += n;
    return n;
}

}  // namespace fails_bench
