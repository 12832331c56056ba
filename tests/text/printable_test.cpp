#include "fails_bench/printable.h"

#include <gtest/gtest.h>

#include <string>

using namespace fails_bench;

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
        {"a\xE2\x80\xAE"
         "b",
         48, "a\\xe2\\x80\\xaeb"},                             // U+202E, right-to-left override
        {"\xE2\x81\xA6", 48, "\\xe2\\x81\\xa6"},               // U+2066, an isolate
        {"\xE2\x80\x8E", 48, "\\xe2\\x80\\x8e"},               // U+200E, left-to-right mark
        {"\xE2\x80\x8F", 48, "\\xe2\\x80\\x8f"},               // U+200F, right-to-left mark
        {"\xD8\x9C", 48, "\\xd8\\x9c"},                        // U+061C, Arabic letter mark
        {"\xE2\x80\x90\xD8\x9B", 48, "\xE2\x80\x90\xD8\x9B"},  // their neighbours
        {"\xE2\x80\xA8", 48, "\\xe2\\x80\\xa8"},               // U+2028, a line separator
        {"\xE2\x80\xA7\xE2\x81\xB0", 48, "\xE2\x80\xA7\xE2\x81\xB0"},  // their neighbours
        // Characters that draw nothing, so that two names that differ by one look alike.
        {"a\xE2\x80\x8B"
         "b",
         48, "a\\xe2\\x80\\x8bb"},        // U+200B, a zero-width space
        {"\xE2\x80\x8C\xE2\x80\x8D", 48,  // U+200C and U+200D, the joiners
         "\\xe2\\x80\\x8c\\xe2\\x80\\x8d"},
        {"\xE2\x81\xA0\xEF\xBB\xBF", 48,  // U+2060 and U+FEFF
         "\\xe2\\x81\\xa0\\xef\\xbb\\xbf"},
        {"\xC2\xAD", 48, "\\xc2\\xad"},                    // U+00AD, a soft hyphen
        {"\xF3\xA0\x81\x81", 48, "\\xf3\\xa0\\x81\\x81"},  // U+E0041, a tag character
        {"\xE3\x85\xA4", 48, "\\xe3\\x85\\xa4"},           // U+3164, the Hangul filler
        {"\xF0\x91\x82\xBD", 48, "\\xf0\\x91\\x82\\xbd"},  // U+110BD, a format character
        // Blanks that show as space, and a variation selector, are shown as they are.
        {"\xC2\xA0\xE3\x80\x80\xEF\xB8\x8F", 48, "\xC2\xA0\xE3\x80\x80\xEF\xB8\x8F"},
        {"\xF3\xA0\x84\x80\xC2\xAE", 48, "\xF3\xA0\x84\x80\xC2\xAE"},  // U+E0100
        {"abcdefgh", 5, "abcde..."},
        {"abcde", 5, "abcde"},
        {"ab\xC3\xA9", 3, "ab..."},  // never half a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable(c.text, c.max_bytes), c.shown);
    }
}

TEST(NameFault, FindsControlsButNotLegacyLetters)
{
    using F = Name_fault;
    const struct {
        std::string text;
        Name_fault fault;
    } cases[] = {
        {"Ann", F::none},
        {"Zo\xC3\xAB", F::none},
        {"\xE9l\xE8ve", F::none},  // Latin-1: not UTF-8, but no control either
        {"\xFF\xC2", F::none},
        {"\xA0\xFF", F::none},
        {"a\tb", F::control},
        {"a\x7F", F::control},
        {"A\xC2\x9B"
         "31mB",
         F::control},  // U+009B, CSI
        {"\xC2\x80", F::control},
        {"A\xC2\xA0"
         "B",
         F::none},                              // U+00A0, a no-break space
        {"\xE2\x9D\xA4\xEF\xB8\x8F", F::none},  // a heart and its emoji variation selector
        // Characters that draw nothing.
        {"A\xE2\x80\x8B", F::invisible},
        {"A\xE2\x80\x8D", F::invisible},
        {"\xEF\xBB\xBF"
         "A",
         F::invisible},
        {"A\xC2\xAD", F::invisible},
        {"A\xF3\xA0\x80\x81", F::invisible},
        {"A\xE2\x81\xA4", F::invisible},  // U+2064, an invisible plus
        // No character that shows.
        {"\xC2\xA0", F::no_visible_character},
        {"  ", F::no_visible_character},
        {"\xE3\x80\x80\xE2\x80\x83", F::no_visible_character},
        {"\xE2\xA0\x80", F::no_visible_character},  // U+2800, blank Braille
        {"\xEF\xB8\x8F", F::no_visible_character},
        {"x\xE2\x80\xAA", F::control},
        {"x\xE2\x80\xAE", F::control},
        {"x\xE2\x81\xA9", F::control},
        {"x\xE2\x80\xA8", F::control},  // U+2028, a line separator
        {"x\xE2\x80\xA9", F::control},  // U+2029, a paragraph separator
        {"x\xE2\x80\xA7", F::none},
        {"x\xE2\x80\x8E", F::control},  // U+200E, the bidirectional marks
        {"x\xE2\x80\x8F", F::control},
        {"x\xD8\x9C", F::control},  // U+061C
        {"x\xD8\x9B", F::none},
        // The one-byte CSI of terminals that take 8-bit controls, and its kin.
        {"B\x9B"
         "2J",
         F::legacy_control},
        {"\x80", F::legacy_control},
        {"\x9F", F::legacy_control},
        {"x\xE2\x80", F::legacy_control},  // cut short: 0x80 stands alone
        // Overlong forms of ESC and DEL.
        {"\xE0\x80\x9B", F::legacy_control},
        {"\xC0\x9B", F::legacy_control},
        {"\xF0\x80\x80\x9B", F::legacy_control},
        {"\xC1\xBF", F::legacy_control},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(printable(c.text));
        EXPECT_EQ(name_fault(c.text), c.fault);
        EXPECT_EQ(holds_control(c.text), c.fault != F::none && c.fault != F::no_visible_character);
    }
}

}  // namespace
