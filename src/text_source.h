// text_source: a class's bytes handed out as UTF-8 text, whatever its byte-order mark says
// they are, and the refusal of text whose lines end in CR alone.
#ifndef FAILS_BENCH_SRC_TEXT_SOURCE_H
#define FAILS_BENCH_SRC_TEXT_SOURCE_H

#include <cstddef>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// The encoding of a class's bytes, unknown until its first bytes are read.
enum class Text_encoding : unsigned char { unknown, utf8, utf16le, utf16be };

// What reading a class as text keeps from one read to the next.
struct Text_source {
    Text_encoding encoding = Text_encoding::unknown;
    char head[4] = {};  // the first bytes, read to tell the encoding
    std::size_t head_size = 0;
    std::size_t head_at = 0;
    bool head_ended = false;  // the input ended within its first bytes: it is not read again
    std::vector<char> in;     // UTF-16 bytes read and not yet transcoded: [in_at, in_end)
    std::size_t in_at = 0;
    std::size_t in_end = 0;
    bool in_ended = false;
    char out[4] = {};  // the rest of a character that did not fit
    std::size_t out_size = 0;
    std::size_t out_at = 0;
    std::size_t lines = 0;  // LFs handed out, for the line of an error
};

// As Read_some, of the class that read_some reads: up to room bytes of its text into buf,
// 0 only at the end. UTF-16 with a byte-order mark is transcoded, and a UTF-8 byte-order
// mark at the start is dropped, so that neither counts toward a line's length. Throws
// Class_file_error for text that looks like UTF-16 without a byte-order mark, and for
// UTF-16 that is not well formed, at the line where it is met.
std::size_t read_text(Text_source& source, const Read_some& read_some, char* buf, std::size_t room);

// The refusal of a file whose lines end in CR alone.
Class_file_error cr_line_ends();

// True when [first, last), which holds no LF, holds a CR followed by anything: lines that
// end in CR alone, as old Mac files have them.
bool has_cr_line_ends(const char* first, const char* last);

}  // namespace fails_bench

#endif
