// A helper of the text source's tests, which reach beneath the public API: all that reading
// a class as text gives, read in reads of given sizes.
#ifndef FAILS_BENCH_TESTS_TEXT_TESTING_H
#define FAILS_BENCH_TESTS_TEXT_TESTING_H

#include <string>
#include <string_view>
#include <vector>

#include "encoding/decoder.h"
#include "remedy_words.h"
#include "report_testing.h"

namespace fails_bench {

// The text handed out, then the refusal that ended it as "LINE: message", and the notes.
struct Text_read {
    std::string text;
    std::string refusal{};
    std::vector<std::string> notes{};
    bool overran = false;  // a read handed out more than its room
};

inline bool operator==(const Text_read& x, const Text_read& y)
{
    return x.text == y.text && x.refusal == y.refusal && x.notes == y.notes &&
           x.overran == y.overran;
}

// Reads bytes in the given encoding ("" to tell it from the bytes), chunk bytes at most
// from each read of the input, into reads of room bytes.
inline Text_read read_all(const std::string& bytes, const std::string& encoding, std::size_t chunk,
                          std::size_t room)
{
    Text_read r;
    const Decoder_ptr decoder = open_decoder(encoding, [&r](const Class_note& note) {
        r.notes.push_back(std::to_string(note.line) + ": " + grade_class::worded(note));
    });
    Short_reads input{bytes, chunk};
    const Read_some read = [&input](char* buf, std::size_t n) { return input(buf, n); };
    std::vector<char> buf(room);
    try {
        for (;;) {
            const std::size_t n = read_text(*decoder, read, buf.data(), room);
            if (n == 0) {
                break;
            }
            r.overran = r.overran || n > room;
            r.text.append(buf.data(), n);
        }
    } catch (const Class_file_error& e) {
        r.refusal = std::to_string(e.line) + ": " + grade_class::worded(e);
    }
    return r;
}

}  // namespace fails_bench

#endif
