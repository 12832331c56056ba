// line_frame: the rules every line of a class file keeps, whatever its format: where a line
// ends, the CR before its LF, the byte-order mark before the first, its limit, the blanks
// around a field, an empty row, and how a field is quoted in a message. The readers of both
// formats frame their lines here.
#ifndef FAILS_BENCH_SRC_TEXT_LINE_FRAME_H
#define FAILS_BENCH_SRC_TEXT_LINE_FRAME_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "fails_bench/printable.h"

namespace fails_bench {

// Whether a line of this many bytes, its line end not counted, is within the limit.
inline bool line_fits(std::size_t bytes)
{
    return bytes <= kMaxLineBytes;
}

// The refusal of a line longer than kMaxLineBytes.
Class_file_error line_too_long(std::size_t line);

// text, a line given without its LF, without the CR of a CRLF line end.
inline std::string_view without_cr(std::string_view text)
{
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    return text;
}

// text without the UTF-8 byte-order mark that may start the input's first line: the mark is
// no part of the line, nor of its length.
inline std::string_view without_mark(std::string_view text, bool first)
{
    if (first && text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        text.remove_prefix(3);
    }
    return text;
}

// The line text, given without its LF, as the readers take it: without the CR of a CRLF
// line end, without the byte-order mark when it is the first line, and within the limit.
// Throws line_too_long.
inline std::string_view frame_line(std::string_view text, std::size_t line, bool first = false)
{
    text = without_mark(without_cr(text), first);
    if (!line_fits(text.size())) {
        throw line_too_long(line);
    }
    return text;
}

// A space, or a tab unless the tab separates fields.
inline bool is_blank(char c, char separator = 0)
{
    return c == ' ' || (c == '\t' && separator != '\t');
}

// field without the blanks around it.
inline std::string_view trim_blanks(std::string_view field, char separator = 0)
{
    while (!field.empty() && is_blank(field.front(), separator)) {
        field.remove_prefix(1);
    }
    while (!field.empty() && is_blank(field.back(), separator)) {
        field.remove_suffix(1);
    }
    return field;
}

// Whether a row holds nothing but blanks and separators, as a spreadsheet writes an empty
// row; with separator 0, any of ',', ';' and tab separates.
inline bool is_empty_row(std::string_view text, char separator)
{
    return std::all_of(text.begin(), text.end(), [separator](char c) {
        const bool separates = separator != 0 ? c == separator : c == ',' || c == ';' || c == '\t';
        return separates || is_blank(c, separator);
    });
}

// A field as messages quote it: made printable, between single quotes.
std::string quoted(std::string_view field);

// Refuses a name that name_fault finds fault with, at the given line.
[[noreturn]] void refuse_name(std::string_view name, std::size_t line, Name_fault fault);

// The one rule for the bytes of a name, whatever the format it was read from.
inline void check_name(std::string_view name, std::size_t line)
{
    if (const Name_fault fault = name_fault(name); fault != Name_fault::none) {
        refuse_name(name, line, fault);
    }
}

// Calls each(line_text, number) for every line of text, the last one with or without its
// LF, given without it, numbered from 1; returns the number of lines. The one loop that
// cuts a class into lines, for reading a whole class and for grading a part of one.
template <class Each>
std::size_t for_each_text_line(std::string_view text, Each each)
{
    const char* first = text.data();
    const char* const last = first + text.size();
    std::size_t line = 0;
    while (first != last) {
        const auto* newline = static_cast<const char*>(
            std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
        const char* const end = newline != nullptr ? newline : last;
        each(std::string_view(first, static_cast<std::size_t>(end - first)), ++line);
        first = newline != nullptr ? newline + 1 : last;
    }
    return line;
}

}  // namespace fails_bench

#endif
