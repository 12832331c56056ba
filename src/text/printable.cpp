#include "fails_bench/printable.h"

#include "text/utf8.h"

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

// The code point of a valid UTF-8 sequence.
char32_t code_point(std::string_view seq)
{
    const auto byte = [&seq](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
    if (seq.size() == 1) {
        return byte(0);
    }
    char32_t c = byte(0) & (0x7FU >> seq.size());
    for (std::size_t i = 1; i < seq.size(); ++i) {
        c = c << 6 | (byte(i) & 0x3FU);
    }
    return c;
}

// Whether a character draws nothing, so that two names that differ by it look alike: a
// format character (Unicode's category Cf) or one Unicode says to draw as nothing
// (Default_Ignorable_Code_Point), Hangul fillers among them; but not the variation selectors,
// which choose how the character before them looks. Those is_format_control counts as
// controls are not among them.
bool is_invisible(char32_t c)
{
    if (c < 0x2000) {
        return c == 0xAD || c == 0x34F || (c >= 0x600 && c <= 0x605) || c == 0x6DD || c == 0x70F ||
               c == 0x890 || c == 0x891 || c == 0x8E2 || c == 0x115F || c == 0x1160 ||
               c == 0x17B4 || c == 0x17B5 || c == 0x180E;
    }
    if (c < 0x10000) {
        return (c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2065) ||
               (c >= 0x206A && c <= 0x206F) || c == 0x3164 || c == 0xFEFF || c == 0xFFA0 ||
               (c >= 0xFFF0 && c <= 0xFFFB);
    }
    return c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF && !(c >= 0xE0100 && c <= 0xE01EF));
}

// Whether a character shows nothing of its own, though it is no fault beside others: a
// space (Unicode's category Zs), the blank Braille pattern, a variation selector.
bool is_blank_character(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0x2800 || (c >= 0x180B && c <= 0x180D) ||
           c == 0x180F || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Whether a valid UTF-8 sequence is a format control, U+061C or one of is_format_control's.
bool is_format_sequence(std::string_view seq)
{
    const auto byte = [&seq](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
    if (seq.size() == 2) {
        return byte(0) == 0xD8 && byte(1) == 0x9C;
    }
    return seq.size() == 3 && is_format_control(byte(0), byte(1), byte(2));
}

// The length of the valid UTF-8 sequence that starts text, which is not empty, or 0.
std::size_t utf8_length(std::string_view text)
{
    const Utf8_sequence seq = utf8_sequence(text.data(), text.data() + text.size());
    return seq.kind == Utf8_kind::whole ? seq.size : 0;
}

// The length of the valid UTF-8 sequence of a printable character that starts text,
// or 0 when its first byte must be escaped: a control, or a character that draws nothing.
std::size_t printable_sequence(std::string_view text)
{
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        return b0 >= 0x20 && b0 != 0x7F && b0 != '\\' ? 1 : 0;
    }
    const std::size_t length = utf8_length(text);
    if (length == 0) {
        return 0;
    }
    const std::string_view seq = text.substr(0, length);
    const char32_t c = code_point(seq);
    // U+0080 to U+009F are control characters.
    if ((c >= 0x80 && c <= 0x9F) || is_format_sequence(seq) || is_invisible(c)) {
        return 0;
    }
    return length;
}

// The fault of a valid UTF-8 sequence in a name, if any; visible is set where it shows.
Name_fault character_fault(std::string_view seq, bool& visible)
{
    const char32_t c = code_point(seq);
    if ((c >= 0x80 && c <= 0x9F) || is_format_sequence(seq)) {
        return Name_fault::control;
    }
    if (is_invisible(c)) {
        return Name_fault::invisible;
    }
    visible = visible || !is_blank_character(c);
    return Name_fault::none;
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
    bool visible = false;
    while (i != text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            return Name_fault::control;
        }
        if (b < 0x80) {
            visible = visible || b != ' ';
            ++i;
            continue;
        }
        if (const std::size_t length = utf8_length(text.substr(i)); length != 0) {
            const Name_fault fault = character_fault(text.substr(i, length), visible);
            if (fault != Name_fault::none) {
                return fault;
            }
            i += length;
            continue;
        }
        const auto next = [&](std::size_t k) -> unsigned char {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        // Not UTF-8: read as an 8-bit encoding, 0x80 to 0x9F are C1 controls, and the
        // overlong forms C0 xx and C1 xx would decode to C0 controls or DEL. (Every other
        // overlong or invalid form of a control holds a byte from 0x80 to 0x9F.) Other bytes
        // are letters of a legacy encoding, and pass.
        if ((b >= 0x80 && b <= 0x9F) || (b == 0xC1 && next(1) == 0xBF)) {
            return Name_fault::legacy_control;
        }
        visible = true;
        ++i;
    }
    return visible ? Name_fault::none : Name_fault::no_visible_character;
}

bool holds_control(std::string_view text)
{
    const Name_fault fault = name_fault(text);
    return fault != Name_fault::none && fault != Name_fault::no_visible_character;
}

}  // namespace fails_bench
