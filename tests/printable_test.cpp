/*
 * Checks how untrusted text is shown on a terminal: printable escapes controls, malformed UTF-8
 * and direction overrides byte by byte, and shortens long text, while holds_control reports
 * whether a control is present. The second test also uses printable to name its own cases.
 */
#include "printable.h"

#include <gtest/gtest.h>

#include <string>

using namespace fails_bench;

namespace {

TEST(Printable, EscapesWhatATerminalWouldObey)
{
    // Some literals are split after a hex escape because the escape would otherwise swallow
    // following hex digits, such as the 3 and 1 of "31m". The text with an embedded zero is given
    // its length, or it would end at the zero.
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
         48, "a\\xe2\\x80\\xaeb"},                // U+202E, right-to-left override
        {"\xE2\x81\xA6", 48, "\\xe2\\x81\\xa6"},  // U+2066, an isolate
        {"\xE2\x80\xA9\xE2\x81\xAA", 48, "\xE2\x80\xA9\xE2\x81\xAA"},  // their neighbours
        {"abcdefgh", 5, "abcde..."},
        {"abcde", 5, "abcde"},
        {"ab\xC3\xA9", 3, "ab..."},  // never half a character
    };
    for (const auto& c : cases) {
        // The trace prints the escaped form, so a failing case does not send raw controls to the
        // terminal.
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable(c.text, c.max_bytes), c.shown);
    }
}

TEST(HoldsControl, FindsControlsButNotLegacyBytes)
{
    // Malformed bytes count as no control here, though printable escapes them: a lone \xC2 or a
    // cut-short \xE2\x80 is false.
    const struct {
        std::string text;
        bool control;
    } cases[] = {
        {"Ann", false},
        {"Zo\xC3\xAB", false},
        {"\xE9l\xE8ve", false},  // Latin-1: not UTF-8, but no control either
        {"\xFF\xC2", false},
        {"a\tb", true},
        {"a\x7F", true},
        {"A\xC2\x9B"
         "31mB",
         true},  // U+009B, CSI
        {"\xC2\x80", true},
        {"\xC2\xA0", false},  // U+00A0, a no-break space
        {"x\xE2\x80\xAA", true},
        {"x\xE2\x80\xAE", true},
        {"x\xE2\x81\xA9", true},
        {"x\xE2\x80\xA9", false},
        {"x\xE2\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(printable(c.text));
        EXPECT_EQ(holds_control(c.text), c.control);
    }
}

}  // namespace
