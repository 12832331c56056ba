#include "fails_bench/printable.h"

namespace fails_bench {

namespace {

// U+2028 and U+2029, which many readers take as line ends, and the bidirectional marks
// and controls that reorder the text around them on a terminal: U+200E and U+200F, U+202A
// to U+202E and U+2066 to U+2069; in UTF-8. (U+061C, the Arabic letter mark, is the one
// of two bytes.)
bool is_format_control(unsigned char b0, unsigned char b1, unsigned char b2)
{
    return b0 == 0xE2 &&
           ((b1 == 0x80 && ((b2 >= 0xA8 && b2 <= 0xAE) || b2 == 0x8E || b2 == 0x8F)) ||
            (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9));
}

// Whether a valid UTF-8 sequence is a format control: U+061C, or one of is_format_control's.
bool is_format_sequence(std::string_view seq)
{
    const auto byte = [&seq](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
    if (seq.size() == 2) {
        return byte(0) == 0xD8 && byte(1) == 0x9C;
    }
    return seq.size() == 3 && is_format_control(byte(0), byte(1), byte(2));
}

// The length of the valid UTF-8 sequence of a printable character that starts text,
// or 0 when its first byte must be escaped.
std::size_t printable_sequence(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        return b0 >= 0x20 && b0 != 0x7F && b0 != '\\' ? 1 : 0;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // the bounds of the second byte, which rule out
    unsigned char high = 0xBF;  // overlong forms, surrogates and code points past U+10FFFF
    if (b0 == 0xC2) {
        length = 2;
        low = 0xA0;  // U+0080 to U+009F are control characters
    } else if (b0 >= 0xC3 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if (b0 == 0xED) {
        length = 3;
        high = 0x9F;
    } else if (b0 >= 0xE1 && b0 <= 0xEF) {
        length = 3;
    } else if (b0 == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        length = 4;
    } else if (b0 == 0xF4) {
        length = 4;
        high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return is_format_sequence(text.substr(0, length)) ? 0 : length;
}

}  // namespace

std::string printable(std::string_view text, std::size_t max_bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    std::size_t i = 0;
    while (i != text.size()) {
        const std::size_t length = printable_sequence(text.substr(i));
        const std::size_t taken = length == 0 ? 1 : length;
        if (i + taken > max_bytes) {
            shown += "...";
            break;
        }
        if (length != 0) {
            shown.append(text, i, length);
        } else if (text[i] == '\\') {
            shown += "\\\\";
        } else {
            const auto b = static_cast<unsigned char>(text[i]);
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 0xF];
        }
        i += taken;
    }
    return shown;
}

Name_fault name_fault(std::string_view text)
{
    std::size_t i = 0;
    while (i != text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            return Name_fault::control;
        }
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = printable_sequence(text.substr(i));
        if (length != 0) {
            i += length;
            continue;
        }
        const auto next = [&](std::size_t k) -> unsigned char {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        // Valid UTF-8 that printable_sequence turns down is a control character.
        if ((b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) || (b == 0xD8 && next(1) == 0x9C) ||
            is_format_control(b, next(1), next(2))) {
            return Name_fault::control;
        }
        // Not UTF-8: read as an 8-bit encoding, 0x80 to 0x9F are C1 controls, and the
        // overlong forms C0 xx and C1 xx would decode to C0 controls or DEL. (Every other
        // overlong or invalid form of a control holds a byte from 0x80 to 0x9F.) Other bytes
        // are letters of a legacy encoding, and pass.
        if ((b >= 0x80 && b <= 0x9F) || (b == 0xC1 && next(1) == 0xBF)) {
            return Name_fault::legacy_control;
        }
        ++i;
    }
    return Name_fault::none;
}

bool holds_control(std::string_view text)
{
    return name_fault(text) != Name_fault::none;
}

}  // namespace fails_bench
