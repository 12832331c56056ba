/*
 * Builds the errors for lines and names that the inline checks in line_frame.h turn down.
 * refuse_name throws its error itself, while line_too_long returns one for frame_line to throw.
 */
#include "text/line_frame.h"

#include <string>

namespace fails_bench {

std::string quoted(std::string_view field)
{
    return "'" + printable(field) + "'";
}

void refuse_name(std::string_view name, std::size_t line, Name_fault fault)
{
    std::string what;
    if (fault == Name_fault::no_visible_character) {
        // Every byte escaped: the name shows nothing, and its blanks would show as nothing.
        static const char hex[] = "0123456789abcdef";
        std::string shown;
        // At most 24 bytes are shown, and a longer name ends in "...".
        for (std::size_t i = 0; i < name.size() && i < 24; ++i) {
            // Unsigned, because a negative char would index outside hex: byte 0xE2 gives 14 and 2,
            // shown as \xe2.
            const auto b = static_cast<unsigned char>(name[i]);
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 0xF];
        }
        what =
            "the name '" + shown + (name.size() > 24 ? "..." : "") + "' has no visible character";
    } else {
        what = "the name " + quoted(name) +
               (fault == Name_fault::invisible ? " holds an invisible character"
                                               : " holds a control character") +
               (fault == Name_fault::legacy_control ? "; if the file is not UTF-8, save it as UTF-8"
                                                    : "");
    }
    // The error carries the whole name as read, even where the message shortens or escapes it.
    throw Class_file_error(line, std::string(name), what);
}

Class_file_error line_too_long(std::size_t line)
{
    return Class_file_error(line, "",
                            "line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

}  // namespace fails_bench
