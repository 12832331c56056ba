// ascii_case: case set aside in the words a class file's readers look for (headers, marks,
// labels), which are ASCII; other bytes are compared as they are.
#ifndef FAILS_BENCH_SRC_TEXT_ASCII_CASE_H
#define FAILS_BENCH_SRC_TEXT_ASCII_CASE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace fails_bench {

inline char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// text in ASCII lower case.
inline std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

// Whether text is lower, a word in lower case, with case set aside.
inline bool equals_ignoring_case(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace fails_bench

#endif
