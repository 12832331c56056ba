// printable: untrusted text made safe to show on a terminal.
#ifndef GUARD_PRINTABLE_H
#define GUARD_PRINTABLE_H

#include <cstddef>
#include <string>
#include <string_view>

// Returns text with every byte that is not printable shown as \xNN: control bytes,
// bytes that are not part of valid UTF-8, and UTF-8's own control characters
// (U+0080 to U+009F). A backslash is shown as \\. Text longer than max_bytes is cut
// after at most max_bytes of it, at a character boundary, and "..." is appended.
std::string printable(std::string_view text, std::size_t max_bytes = 48);

#endif
