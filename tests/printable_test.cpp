#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesWhatATerminalWouldObey)
{
    const struct {
        std::string text;
        std::size_t max_bytes;
        std::string shown;
    } cases[] = {
        {"Ann", 48, "Ann"},
        {"Zo\xC3\xAB \xC5\x81ukasz \xE2\x82\xAC \xF0\x9F\x98\x80", 48,
         "Zo\xC3\xAB \xC5\x81ukasz \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\x1b[2J", 48, "\\x1b[2J"},
        {std::string("a\0b", 3), 48, "a\\x00b"},
        {"tab\there\r\n\x7f", 48, "tab\\x09here\\x0d\\x0a\\x7f"},
        {"back\\slash", 48, "back\\\\slash"},
        {"\xC2\x9B"
         "31m",
         48, "\\xc2\\x9b31m"},                    // U+009B, the one-byte CSI
        {"\xC3", 48, "\\xc3"},                    // cut short
        {"\xC0\xAF", 48, "\\xc0\\xaf"},           // overlong
        {"\xED\xA0\x80", 48, "\\xed\\xa0\\x80"},  // a surrogate
        {"\xFF", 48, "\\xff"},
        {"abcdefgh", 5, "abcde..."},
        {"abcde", 5, "abcde"},
        {"ab\xC3\xA9", 3, "ab..."},  // never half a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable(c.text, c.max_bytes), c.shown);
    }
}

}  // namespace
