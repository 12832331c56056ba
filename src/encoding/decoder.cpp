#include "encoding/decoder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/iconv_text.h"
#include "encoding/sniff.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/printable.h"
#include "text/utf8.h"

namespace fails_bench {

// How the bytes are read, unknown until the first of them are.
enum class Text_decoding : unsigned char {
    unknown,
    utf8,          // UTF-8 for as long as the bytes are: neither a mark nor a name said so
    utf8_only,     // UTF-8, as a byte-order mark or the encoding named says
    windows_1252,  // Windows-1252, taken at the first byte that was not UTF-8
    converted,     // through iconv: an encoding named, or UTF-16 or UTF-32 by their marks
};

// Where the decoding was told.
enum class Encoding_said : unsigned char { by_bytes, by_mark, by_name };

// How lines end, told at the first line end.
enum class Line_ends : unsigned char {
    unknown,
    as_read,  // LF or CRLF, handed out as they are
    cr,       // CR alone, as Excel for Mac writes CSV: each CR is handed out as LF
};

// Why bytes are refused, and what would mend it.
struct Refusal {
    std::string why;
    Remedy remedy = Remedy::none;
    Setting setting = Setting::none;
};

// What decoding a class keeps from one read to the next: set up by open_decoder, then
// read_text's alone.
struct Decoder {
    std::string encoding;  // as Grading_options::encoding: empty to tell it from the bytes
    Note_remark note;

    Text_decoding decoding = Text_decoding::unknown;
    Encoding_said said = Encoding_said::by_bytes;
    std::string shown;             // the encoding as messages name it
    std::size_t unit = 1;          // bytes of the encoding's code unit: 2 for UTF-16, 4 for UTF-32
    bool big_endian = false;       // of those units
    Iconv_handle converter;        // for converted and windows_1252
    bool multibyte_seen = false;   // a character of two bytes or more has been read as UTF-8
    std::size_t guessed_line = 0;  // where Windows-1252 was taken
    // Bytes read as UTF-8 and held back: a character that the read cut short, or the first
    // bytes left after the byte-order mark.
    char carry[8] = {};
    std::size_t carry_size = 0;
    // Bytes read and not yet converted: [in_at, in_end); with windows_1252, those before
    // in_clean are known to hold no UTF-8 character of two bytes or more.
    std::vector<char> in;
    std::size_t in_at = 0;
    std::size_t in_clean = 0;
    std::size_t in_end = 0;
    bool input_ended = false;  // read_some has returned 0: it is not asked again
    bool at_start = true;      // nothing has been handed out yet
    Line_ends line_ends = Line_ends::unknown;
    bool cr_held = false;   // a CR ended the last text, and what follows tells the line ends
    bool after_cr = false;  // with Line_ends::cr: the last byte handed out was a CR
    // Text made for a read too short to hold a character: handed out from spill_at.
    char spill[32] = {};
    std::size_t spill_at = 0;
    std::size_t spill_size = 0;
    std::size_t lines = 0;                    // LFs handed out, for the line of an error
    std::optional<Class_file_error> refusal;  // thrown once the text before it is handed out
};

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

[[noreturn]] void refuse_at_start(Decoder& s, const std::string& why)
{
    s.refusal.emplace(1, "", why);
    throw *s.refusal;
}

// Takes up the encoding that source.encoding names. Returns the unit of UTF-8, UTF-16 or
// UTF-32, whose byte-order mark the first bytes may hold, or 0 for any other encoding.
std::size_t take_name(Decoder& s)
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
std::size_t take_mark(Decoder& s, std::string_view first, std::size_t unit)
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

void choose_encoding(Decoder& source, const Read_some& read_some)
{
    Decoder& s = source;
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

// Why bytes are refused that break the encoding told: what is wrong, then where the
// encoding came from, a byte-order mark or the encoding named.
Refusal not_in_encoding(const Decoder& source, std::string what)
{
    if (source.said == Encoding_said::by_name) {
        return {std::move(what), Remedy::none, Setting::encoding};
    }
    return {what + ", the encoding its byte-order mark gives", Remedy::none, Setting::none};
}

// Bytes read at a time for conversion.
constexpr std::size_t kInBytes = std::size_t{64} << 10;

// What a text cut from the input by decoding ends with.
struct Decoded {
    std::size_t size = 0;   // of the text, 0 only at the end of the input or a refusal
    bool switched = false;  // Windows-1252 is taken for the bytes after the text
    Refusal refusal;        // why the bytes after the text are refused; empty if they are not
};

Decoded text_of(std::size_t size)
{
    return {size, false, Refusal{}};
}

Decoded refused(std::size_t size, Refusal why)
{
    return {size, false, std::move(why)};
}

Decoded refused(std::size_t size, std::string why, Remedy remedy = Remedy::none)
{
    return {size, false, Refusal{std::move(why), remedy, Setting::none}};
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
Decoded not_utf8(Decoder& s, const char* text, const char* at, const char* end)
{
    const auto before = static_cast<std::size_t>(at - text);
    const auto byte = static_cast<unsigned char>(*at);
    if (s.decoding == Text_decoding::utf8_only) {
        if (utf8_sequence(at, end).kind == Utf8_kind::cut_short) {
            return refused(before, "the UTF-8 input ends in the middle of a character");
        }
        return refused(before, not_in_encoding(s, bytes_are(at, 1) + " not UTF-8"));
    }
    if (s.multibyte_seen) {
        return refused(before,
                       bytes_are(at, 1) +
                           " not UTF-8, though the text before it is: save the class in one "
                           "encoding",
                       Remedy::one_encoding);
    }
    if (!windows_1252_has(byte)) {
        return refused(before, bytes_are(at, 1) + " neither UTF-8 nor Windows-1252",
                       Remedy::name_encoding);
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
    return {before, true, Refusal{}};
}

// Reads UTF-8 straight into out, and hands out as much of it as is whole characters. With
// Text_decoding::utf8 a byte that is not UTF-8 ends the text: Windows-1252 is taken from
// there on where no UTF-8 character of two bytes or more came before.
Decoded decode_utf8(Decoder& s, const Read_some& read_some, char* out, std::size_t room)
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
void refill(Decoder& s, const Read_some& read_some)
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
std::size_t windows_1252_end(Decoder& s)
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
unsigned utf16_unit(const Decoder& s, const char* p)
{
    const auto b0 = static_cast<unsigned char>(p[0]);
    const auto b1 = static_cast<unsigned char>(p[1]);
    return s.big_endian ? (static_cast<unsigned>(b0) << 8U | b1)
                        : (static_cast<unsigned>(b1) << 8U | b0);
}

// Why the bytes that iconv stopped at are refused: invalid, or cut short by the end.
Refusal converted_refusal(const Decoder& s, bool at_end)
{
    const char* const at = s.in.data() + s.in_at;
    const std::size_t left = s.in_end - s.in_at;
    if (s.decoding == Text_decoding::windows_1252) {
        return {bytes_are(at, 1) + " neither UTF-8 nor Windows-1252", Remedy::name_encoding,
                Setting::none};
    }
    if (s.unit == 2 && left >= 2) {
        const unsigned unit = utf16_unit(s, at);
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unit);
            return {"the " + s.shown + " input holds an unpaired surrogate, U+" + hex, Remedy::none,
                    Setting::none};
        }
    }
    if (at_end) {
        return {"the " + s.shown + " input ends in the middle of a character", Remedy::none,
                Setting::none};
    }
    return not_in_encoding(
        s, bytes_are(at, std::min(s.unit, left)) + " not a character in " + s.shown);
}

// Converts the bytes read into out, reading more as they are used up. With
// Text_decoding::windows_1252 a UTF-8 character of two bytes or more ends the text.
Decoded decode_converted(Decoder& s, const Read_some& read_some, char* out, std::size_t room)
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
                return refused(written,
                               "'" + printable(std::string_view(at, c.size)) +
                                   "' is UTF-8, but line " + std::to_string(s.guessed_line) +
                                   " is not and was read as Windows-1252: save the class in "
                                   "one encoding",
                               Remedy::one_encoding);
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
std::size_t end_lines(Decoder& s, char* text, std::size_t size, bool at_end)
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
std::size_t produce(Decoder& s, const Read_some& read_some, char* out, std::size_t room)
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
        const bool stopped = d.size == 0 || !d.refusal.why.empty();
        const std::size_t size = end_lines(s, out, held + d.size, stopped || d.switched);
        s.lines += count_lf(out, out + size);
        if (d.switched) {
            s.guessed_line = s.lines + 1;
            if (s.note) {
                s.note(Class_note{s.guessed_line,
                                  "no byte-order mark, and this line is not UTF-8: read as "
                                  "Windows-1252",
                                  Setting::none, Remedy::other_encoding});
            }
        }
        if (!d.refusal.why.empty()) {
            s.refusal.emplace(s.lines + 1, "", d.refusal.why, d.refusal.remedy, d.refusal.setting);
        }
        if (size != 0 || (stopped && !d.switched)) {
            return size;
        }
    }
}

}  // namespace

void Decoder_free::operator()(Decoder* decoder) const noexcept
{
    delete decoder;
}

Decoder_ptr open_decoder(const std::string& encoding, const Note_remark& note)
{
    Decoder_ptr decoder(new Decoder);
    decoder->encoding = encoding;
    decoder->note = note;
    return decoder;
}

bool encoding_known(const std::string& name)
{
    if (name.empty()) {
        return true;
    }
    Decoder s;
    s.encoding = name;
    try {
        take_name(s);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

std::size_t read_text(Decoder& decoder, const Read_some& read_some, char* buf, std::size_t room)
{
    Decoder& s = decoder;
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
