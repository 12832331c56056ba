// printable: untrusted text made safe to show on a terminal.
//
//   std::cerr << "grade_class: the name '" << fails_bench::printable(name) << "' is too long\n";
#ifndef FAILS_BENCH_PRINTABLE_H
#define FAILS_BENCH_PRINTABLE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "fails_bench/cxx_stdlib.h"

namespace fails_bench {

// Returns text with every byte that is not printable shown as \xNN: control bytes,
// bytes that are not part of valid UTF-8, UTF-8's own control characters (U+0080 to
// U+009F), the line and paragraph separators (U+2028, U+2029), the bidirectional
// controls that reorder text (U+202A to U+202E, U+2066 to U+2069), and the characters that
// draw nothing: format characters (zero-width spaces and joiners, U+2060, U+FEFF, the soft
// hyphen, tag characters) and Unicode's other default-ignorable ones but the variation
// selectors. A backslash is shown as \\. Text
// longer than max_bytes is cut after at most max_bytes of it, at a character boundary, and "..." is
// appended.
std::string printable(std::string_view text, std::size_t max_bytes = 48);

// Why a name cannot be shown as it is, if it cannot.
enum class Name_fault {
    none,
    // A control character: a byte below 0x20 or 0x7F, or, encoded as UTF-8, U+0080 to
    // U+009F, U+2028, U+2029 or a bidirectional control.
    control,
    // Bytes that are not UTF-8 and would be a control read as an 8-bit encoding: 0x80 to
    // 0x9F, or an overlong form of a control. Other bytes that are not UTF-8 are letters of
    // a legacy encoding, and pass.
    legacy_control,
    // A character that draws nothing, as printable escapes it, so that two names that differ
    // by it look alike.
    invisible,
    // Nothing that shows: only spaces of any width, blank Braille, variation selectors (or
    // no character at all), so that a line seems to have no name.
    no_visible_character,
};

Name_fault name_fault(std::string_view text);

// True when text holds a byte that printable escapes: name_fault finds a control or an
// invisible character.
bool holds_control(std::string_view text);

}  // namespace fails_bench

#endif
