// decoder_state: what reading a class as text keeps from one read to the next, shared by the
// choice of its encoding (encoding_choice) and the decoding that hands the text out
// (text_source).
#ifndef FAILS_BENCH_SRC_ENCODING_DECODER_STATE_H
#define FAILS_BENCH_SRC_ENCODING_DECODER_STATE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "encoding/iconv_text.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

// How the bytes are read, unknown until the first of them are.
enum class Text_decoding : unsigned char {
    unknown,
    utf8,          // UTF-8 for as long as the bytes are: neither a mark nor a name said so
    utf8_only,     // UTF-8, as a byte-order mark or --encoding says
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

// What reading a class as text keeps from one read to the next. Set encoding and note
// before the first read; the rest is read_text's.
struct Text_source {
    std::string encoding;  // as Grading_options::encoding: empty to tell it from the bytes
    Note_line note;        // as Grading_options::note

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

}  // namespace fails_bench

#endif
