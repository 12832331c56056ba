// A class's bytes read as UTF-8 text: each encoding and byte-order mark, Windows-1252 taken
// where the bytes are not UTF-8, the refusals with their lines, and CR line ends; each read
// a byte at a time as well as in whole blocks.
#include "encoding/decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "decoder_testing.h"
#include "fails_bench/class_grading.h"
#include "fails_bench/printable.h"
#include "report_testing.h"

namespace fails_bench {

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand in
// fails_bench and not in the unnamed namespace below. PrintToString quotes the strings and escapes
// their odd bytes, which keeps a failed comparison legible when the text is not ASCII.
void PrintTo(const Text_read& r, std::ostream* os)
{
    *os << testing::PrintToString(r.text) << ", refused " << testing::PrintToString(r.refusal)
        << ", notes " << testing::PrintToString(r.notes) << (r.overran ? ", overran" : "");
}

}  // namespace fails_bench

using namespace fails_bench;
using namespace std::string_literals;

namespace {

// How a test reads: the size of the input's reads, and of the reader's.
struct Reads {
    // With a chunk of 1, the four bytes of U+1F600 arrive in four reads, so a half-read character
    // has to be kept from one read to the next. 1U << 20 is far longer than these inputs, which
    // then come in one piece.
    std::size_t chunk;
    // With a room of 1, even the two bytes of U+00EB cannot be handed over together, so the rest
    // has to wait for the next call.
    std::size_t room;
};

// Every character split across reads, reads shorter than a character, and whole blocks.
constexpr Reads kReads[] = {{1, 1},  {1, 4096},      {3, 5},
                            {7, 32}, {1U << 20, 33}, {1U << 20, 1U << 16}};

// The whole read of bytes, the same however it is read.
Text_read read_every_way(const std::string& bytes, const std::string& encoding = "")
{
    // The run in large blocks is the yardstick. The other sizes are compared with it as whole
    // Text_read values, so refusals and notes must agree as well as the text.
    const Text_read whole = read_all(bytes, encoding, 1U << 20, 1U << 16);
    for (const Reads& r : kReads) {
        SCOPED_TRACE("reads of " + std::to_string(r.chunk) + " into " + std::to_string(r.room));
        EXPECT_EQ(read_all(bytes, encoding, r.chunk, r.room), whole);
    }
    // Callers compare this one result with what they expect. A size that read differently has
    // already failed in the loop.
    return whole;
}

// The UTF-16 bytes of text, with a byte-order mark if mark.
std::string utf16(const std::u16string& text, bool little, bool mark)
{
    std::string out;
    // The mark is put in front as an ordinary unit, so it gets the same byte order as the text: FF
    // FE when little, FE FF when big.
    for (const char16_t unit : (mark ? u"\uFEFF" : u"") + text) {
        const char lo = static_cast<char>(unit & 0xFF);
        const char hi = static_cast<char>(unit >> 8);
        // U+674E has lo 0x4E and hi 0x67, giving 4E 67 when little and 67 4E when big. The braces
        // matter: std::string(lo, hi) would mean a count and a character to repeat.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// Works as utf16 does, but with one four-byte unit for each character, so U+1F600 needs no
// surrogates. It is 00 01 F6 00 in big-endian order and 00 F6 01 00 in little-endian.
std::string utf32(const std::u32string& text, bool little, bool mark)
{
    std::string out;
    for (const char32_t c : (mark ? U"\uFEFF" : U"") + text) {
        std::string bytes;
        // Takes the highest byte first, so bytes is in big-endian order when the loop ends. The
        // shift must be signed: it stops the loop by falling from 0 to -8.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((c >> shift) & 0xFF);
        }
        out += little ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
    }
    return out;
}

// A class with a letter of each length of UTF-8 (U+00EB, U+674E, U+1F600), in UTF-8 and
// as UTF-16 and UTF-32 write it.
const std::string kText = "Zo\xC3\xAB 50 50 40\n\xE6\x9D\x8E 1 2 3\n\xF0\x9F\x98\x80 4 5 6\n";
// In this literal U+1F600 becomes the surrogate pair D83D DE00, so the UTF-16 cases also check
// that a pair is joined into one character of four UTF-8 bytes.
const std::u16string kText16 = u"Zo\u00EB 50 50 40\n\u674E 1 2 3\n\U0001F600 4 5 6\n";
const std::u32string kText32 = U"Zo\u00EB 50 50 40\n\u674E 1 2 3\n\U0001F600 4 5 6\n";

const std::string kGuessed =
    ": no byte-order mark, and this line is not UTF-8: read as Windows-1252 (--encoding=NAME "
    "reads another)";

// One input and the whole outcome expected of it. A row that gives only the text in read expects
// no refusal and no notes, because the members left out are empty and still take part in the
// comparison.
struct Case {
    std::string what;
    // A std::string because UTF-16 and UTF-32 input holds zero bytes. Rows that spell such bytes
    // out need the s suffix, since a plain literal would end at the first zero.
    std::string bytes;
    // Empty leaves the decoder to judge by the mark and the bytes. A name settles the encoding,
    // and then nothing is guessed.
    std::string encoding;
    Text_read read;
};

void check(const Case& c)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_every_way(c.bytes, c.encoding), c.read);
}

// The UTF-32LE mark, FF FE 00 00, begins with the UTF-16LE mark, FF FE, so two bytes are not
// enough to choose between them. Once a mark has spoken there is no fallback to Windows-1252:
// after a UTF-8 mark the byte FC is refused, where without one it could be read as a letter.
TEST(Decoder, ByteOrderMarkTellsTheEncoding)
{
    const Case cases[] = {
        {"no mark, ASCII", "Ann 1 2 3\nBob 4 5 6\n", "", {"Ann 1 2 3\nBob 4 5 6\n"}},
        {"no mark, UTF-8", kText, "", {kText}},
        {"UTF-8", "\xEF\xBB\xBF" + kText, "", {kText}},
        {"UTF-16LE", utf16(kText16, true, true), "", {kText}},
        {"UTF-16BE", utf16(kText16, false, true), "", {kText}},
        {"UTF-32LE", utf32(kText32, true, true), "", {kText}},
        {"UTF-32BE", utf32(kText32, false, true), "", {kText}},
        // The mark alone is no text; a second one is the text's own character.
        {"UTF-8 mark alone", "\xEF\xBB\xBF", "", {""}},
        {"UTF-16 mark alone", "\xFF\xFE", "", {""}},
        {"UTF-16LE, two marks",
         utf16(u"\uFEFFA", true, true),
         "",
         {"\xEF\xBB\xBF"
          "A"}},
        {"nothing", "", "", {""}},
        {"UTF-8 mark, then a byte that is not UTF-8",
         "\xEF\xBB\xBF"
         "A 1\nM\xFCller 2\n",
         "",
         {"A 1\nM", "2: byte 0xFC is not UTF-8, the encoding its byte-order mark gives"}},
        {"UTF-8 mark, then a cut character",
         "\xEF\xBB\xBF\xC3",
         "",
         {"", "1: the UTF-8 input ends in the middle of a character"}},
        {"UTF-32 past U+10FFFF",
         utf32(U"A\n", true, true) + "\0\0\x11\0"s,
         "",
         {"A\n",
          "2: bytes 00 00 11 00 are not a character in UTF-32, the encoding its "
          "byte-order mark gives"}},
        {"UTF-16BE, an unpaired surrogate",
         utf16(u"A\nB\n", false, true) + "\xDC\x00"s,
         "",
         {"A\nB\n", "3: the UTF-16 input holds an unpaired surrogate, U+DC00"}},
        {"UTF-16, a surrogate the input ends after",
         utf16(u"A\n", true, true) + "\x3D\xD8"s,
         "",
         {"A\n", "2: the UTF-16 input holds an unpaired surrogate, U+D83D"}},
        {"UTF-32, half a character",
         utf32(U"A\n", false, true) + "\0\0"s,
         "",
         {"A\n", "2: the UTF-32 input ends in the middle of a character"}},
        {"UTF-16 without a mark",
         "A\0n\0n\0 \0"s,
         "",
         {"",
          "1: the input looks like UTF-16 without a byte-order mark: save it as UTF-8, "
          "or as UTF-16 with a byte-order mark"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Without a mark or a name, the text counts as UTF-8 until a byte does not fit. If only ASCII came
// before, reading goes on as Windows-1252 with one note. If a UTF-8 character came before, the
// input is a mix and is refused. After the switch, a sequence that is valid UTF-8, such as C3 AB,
// is refused for the same reason.
TEST(Decoder, BytesThatAreNotUtf8AreReadAsWindows1252)
{
    const std::string note1 = "1" + kGuessed;
    const std::string note3 = "3" + kGuessed;
    // Both orders of mixing end their refusal with this advice.
    const std::string mix_note =
        "save the class in one encoding, or name its encoding with --encoding=NAME";
    // A broken start of a character is read again byte by byte. E2 82 opens a three-byte
    // character, but the x after it breaks it off, so E2 and 82 each become a Windows-1252
    // character and the x stays. The lone C3 at the end of the input is treated likewise.
    const Case cases[] = {
        {"a name", "M\xFCller 1 2 3\n", "", {"M\xC3\xBCller 1 2 3\n", "", {note1}}},
        {"after ASCII lines",
         "A 1\nB 2\nM\xFCller 3\n\xC9mile 4\n",
         "",
         {"A 1\nB 2\nM\xC3\xBCller 3\n\xC3\x89mile 4\n", "", {note3}}},
        // Where Windows-1252 differs from Latin-1, and its first and last letters.
        {"0x80 to 0x9F",
         "\x80\x8A\x8C\x99\x9F \xA0\xFF\n",
         "",
         {"\xE2\x82\xAC\xC5\xA0\xC5\x92\xE2\x84\xA2\xC5\xB8 \xC2\xA0\xC3\xBF\n", "", {note1}}},
        // Bytes that start UTF-8 characters, but are cut short or broken by what follows.
        {"Windows-1252 that begins like UTF-8",
         "\xC3 \xE2\x82x \xF0\x9F\x98\n\xC3",
         "",
         {"\xC3\x83 \xC3\xA2\xE2\x80\x9Ax \xC3\xB0\xC5\xB8\xCB\x9C\n\xC3\x83", "", {note1}}},
        {"UTF-8, then Windows-1252",
         "Zo\xC3\xAB 1\nM\xFCller 2\n",
         "",
         {"Zo\xC3\xAB 1\nM",
          "2: byte 0xFC is not UTF-8, though the text before it is: " + mix_note}},
        {"Windows-1252, then UTF-8",
         "M\xFCller 1\nA 2\nZo\xC3\xAB 3\n",
         "",
         {"M\xC3\xBCller 1\nA 2\nZo",
          "3: '\xC3\xAB' is UTF-8, but line 1 is not and was read as Windows-1252: " + mix_note,
          {note1}}},
        {"Windows-1252, then UTF-8 at the end",
         "M\xFCller\n\xC3\xAB",
         "",
         {"M\xC3\xBCller\n",
          "2: '\xC3\xAB' is UTF-8, but line 1 is not and was read as Windows-1252: " + mix_note,
          {note1}}},
        {"a byte Windows-1252 lacks",
         "A 1\nB\x81 2\n",
         "",
         {"A 1\nB",
          "2: byte 0x81 is neither UTF-8 nor Windows-1252: name its encoding with "
          "--encoding=NAME"}},
        {"a byte Windows-1252 lacks, after the switch",
         "\xE9\n\x8D\n\x8F\n",
         "",
         {"\xC3\xA9\n",
          "2: byte 0x8D is neither UTF-8 nor Windows-1252: name its encoding with "
          "--encoding=NAME",
          {note1}}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    // These are the five byte values to which Windows-1252 gives no character, so the fallback has
    // nothing to turn them into.
    for (const char lacking : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
        // The cast through unsigned char shows 0x81 as 129; where char is signed it would
        // otherwise show as -127.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(lacking)));
        EXPECT_THAT(read_every_way("A"s + lacking).refusal,
                    testing::HasSubstr("neither UTF-8 nor Windows-1252"));
    }
}

// The fast path over ASCII checks eight bytes and more at a time: a letter or a stray byte
// at each place in and around those words.
TEST(Decoder, EveryPlaceInABlockIsChecked)
{
    // Eighty places cover ten words of eight bytes with the character at each offset. At 7, C3 is
    // the last byte of one word and AB the first of the next.
    for (std::size_t at = 0; at != 80; ++at) {
        SCOPED_TRACE(at);
        const std::string before(at, 'a');
        // The two fillers add up to 80 letters, so the line's length stays the same and only the
        // place of the character moves.
        const std::string after(80 - at, 'b');
        EXPECT_EQ(read_every_way(before + "\xC3\xAB" + after + "\n"),
                  (Text_read{before + "\xC3\xAB" + after + "\n"}));
        // After holds at least one b, since at stops at 79. EB would open a three-byte UTF-8
        // character, but the b cannot continue it, so it is read as Windows-1252 and the note
        // follows.
        EXPECT_EQ(read_every_way(before + "\xEB" + after + "\n"),
                  (Text_read{before + "\xC3\xAB" + after + "\n", "", {"1" + kGuessed}}));
        // Here the stray byte comes after a valid character, perhaps with many ASCII words between
        // them. The fast path must not lose the fact that UTF-8 was seen, or the byte would be
        // guessed as Windows-1252 instead of refused.
        EXPECT_EQ(read_every_way(before + "\xC3\xAB" + after + "\xEB\n").refusal,
                  "1: byte 0xEB is not UTF-8, though the text before it is: save the class in "
                  "one encoding, or name its encoding with --encoding=NAME");
    }
}

// A name is taken in either case and in forms such as "utf8" and "UTF_32", and the refusal repeats
// it as it was given: "windows-1252" stays in small letters. These rows expect no note, as nothing
// was guessed.
TEST(Decoder, NamedEncodingIsConverted)
{
    const std::string named = ", the encoding that --encoding names";
    // The name changes the result for the same byte: 80 is the euro sign in Windows-1252 but the
    // control character U+0080 in Latin-1. "UTF-16" follows a mark if there is one and otherwise
    // takes little-endian. In ISO-2022-JP the escape sequences only switch character sets, so they
    // leave no text behind.
    const Case cases[] = {
        {"Windows-1252", "M\xFCller \x80\n", "WINDOWS-1252", {"M\xC3\xBCller \xE2\x82\xAC\n"}},
        {"Windows-1252 lacks 0x81",
         "A\nB\x81\n",
         "windows-1252",
         {"A\nB", "2: byte 0x81 is not a character in windows-1252" + named}},
        // No guess, and no refusal of what reads as UTF-8 in another encoding.
        {"Windows-1252 that reads as UTF-8", "Zo\xC3\xAB\n", "CP1252", {"Zo\xC3\x83\xC2\xAB\n"}},
        {"Latin-1", "M\xFCller \x80\n", "latin1", {"M\xC3\xBCller \xC2\x80\n"}},
        {"ISO-8859-7",
         "\xE1\xE2\n\xAE",
         "ISO-8859-7",
         {"\xCE\xB1\xCE\xB2\n", "2: byte 0xAE is not a character in ISO-8859-7" + named}},
        {"Shift JIS", "\x82\xA0\n", "SHIFT_JIS", {"\xE3\x81\x82\n"}},
        {"Shift JIS, cut short",
         "\x82\xA0\n\x82",
         "SHIFT_JIS",
         {"\xE3\x81\x82\n", "2: the SHIFT_JIS input ends in the middle of a character"}},
        {"ISO-2022-JP, which shifts", "\x1B$B$\"\x1B(B\n", "ISO-2022-JP", {"\xE3\x81\x82\n"}},
        {"UTF-8", kText, "UTF-8", {kText}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kText, "utf8", {kText}},
        {"UTF-8, then a byte that is not",
         "A\nM\xFCller\n",
         "UTF-8",
         {"A\nM", "2: byte 0xFC is not UTF-8" + named}},
        {"UTF-16 takes LE without a mark", utf16(kText16, true, false), "UTF-16", {kText}},
        {"UTF-16 with a BE mark", utf16(kText16, false, true), "utf-16", {kText}},
        {"UTF-16LE", utf16(kText16, true, false), "UTF-16LE", {kText}},
        {"UTF-16BE, its mark dropped", utf16(kText16, false, true), "UTF-16BE", {kText}},
        {"UTF-16LE, an unpaired surrogate",
         utf16(u"A\n", true, false) + "\x00\xDC"s,
         "UTF-16LE",
         {"A\n", "2: the UTF-16LE input holds an unpaired surrogate, U+DC00"}},
        {"UTF-32 takes LE without a mark", utf32(kText32, true, false), "UTF-32", {kText}},
        {"UTF-32 with a BE mark", utf32(kText32, false, true), "UTF_32", {kText}},
        {"UTF-32BE", utf32(kText32, false, false), "UTF-32BE", {kText}},
        {"UTF-32BE past U+10FFFF",
         utf32(U"A\n", false, false) + "\0\x11\0\0"s,
         "UTF-32BE",
         {"A\n", "2: bytes 00 11 00 00 are not a character in UTF-32BE" + named}},
        // A name says what the bytes are, whatever they look like.
        {"UTF-16 without a mark, named", "A\0 \0"s, "UTF-16LE", {"A "}},
        {"a UTF-16 mark read as Latin-1",
         "\xFF\xFE"
         "A",
         "ISO-8859-1",
         {"\xC3\xBF\xC3\xBE"
          "A"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(Decoder, UnknownEncodingIsRefusedByName)
{
    // iconv accepts suffixes such as //IGNORE and //TRANSLIT, which would drop or replace
    // characters silently where a refusal is wanted. The last name holds a zero byte: passed on as
    // a C string it would end there and be taken for LATIN1.
    for (const std::string& name :
         {"NO-SUCH-ENCODING"s, "WINDOWS-1252//IGNORE"s, "UTF-8//TRANSLIT"s, "LATIN1\0X"s}) {
        SCOPED_TRACE(name);
        // Opening with an unknown name does not throw here, as the call stands outside the
        // matcher. The exception is expected from read_text.
        const Decoder_ptr decoder = open_decoder(name, Note_remark());
        Short_reads input{"Ann 1 2 3\n", 1U << 20};
        // Captures input by reference so that its position can be checked afterwards; a copy would
        // advance on its own and leave input.at at 0 whatever was read.
        const Read_some read = [&input](char* buf, std::size_t n) { return input(buf, n); };
        char buf[64];
        // ThrowsMessage needs something to call, hence the lambda. The message is compared whole,
        // with the name passed through printable because one of them holds a zero byte.
        EXPECT_THAT([&] { read_text(*decoder, read, buf, sizeof buf); },
                    testing::ThrowsMessage<std::invalid_argument>(
                        "unknown encoding '" + printable(name) +
                        "' (iconv -l lists those this system knows)"));
        EXPECT_EQ(input.at, 0U) << "read before the name was known";
    }
}

// The grading reads through the text source with the options' encoding and note.
TEST(Decoder, GradingTakesTheEncodingAndNoteFromItsOptions)
{
    // Grades text in reads of three bytes and returns the output lines joined together. Notes are
    // appended to the caller's vector, which must be cleared between runs.
    const auto graded_with = [](const std::string& text, const std::string& encoding,
                                std::vector<std::string>& notes) {
        Grading_options o;
        o.encoding = encoding;
        // remark hands over a Class_note, which grade_class::worded turns into the program's own
        // wording, with its hint about --encoding. The note callback used further down gets
        // finished text instead.
        o.remark = [&notes](const Class_note& note) {
            notes.push_back(std::to_string(note.line) + ": " + grade_class::worded(note));
        };
        std::string out;
        grade_class_input(
            Short_reads{text, 3}, [&out](std::string_view line) { out += line; }, o);
        return out;
    };
    std::vector<std::string> notes;
    EXPECT_EQ(graded_with("A 90 90 90\nM\xFCller 1 2 3\n", "", notes), "M\xC3\xBCller 2.2\n");
    EXPECT_THAT(notes, testing::ElementsAre("2" + kGuessed));
    notes.clear();
    // A caller who takes the remarks as text alone gets them in the library's terms, naming
    // no option of grade_class's.
    Grading_options plain_notes;
    // The line number comes as an argument of its own and is not part of the text, so it is put in
    // front here to compare both in one string.
    plain_notes.note = [&notes](std::size_t line, std::string_view note) {
        notes.push_back(std::to_string(line) + ": " + std::string(note));
    };
    grade_class_input(
        Short_reads{"A 90 90 90\nM\xFCller 1 2 3\n", 3}, [](std::string_view) {}, plain_notes);
    EXPECT_THAT(notes, testing::ElementsAre("2: no byte-order mark, and this line is not UTF-8: "
                                            "read as Windows-1252"));
    notes.clear();
    // With the encoding named, E1 is a Greek alpha and no note is given. Without the name it would
    // be read as Windows-1252, as a different letter.
    EXPECT_EQ(graded_with("\xE1 1 2 3\n", "ISO-8859-7", notes), "\xCE\xB1 2.2\n");
    EXPECT_THAT(notes, testing::ElementsAre());
    // The exception has to come out through grade_class_input to its caller unchanged.
    EXPECT_THAT([&] { graded_with("A 1 2 3\n", "NO-SUCH-ENCODING", notes); },
                testing::ThrowsMessage<std::invalid_argument>(
                    "unknown encoding 'NO-SUCH-ENCODING' (iconv -l lists those this system "
                    "knows)"));
}

// The signature is judged before the encoding. Latin-1 has a character for each byte value and
// could decode both files, yet they are refused under that name too.
TEST(Decoder, WorkbooksAreNotText)
{
    // The s suffix keeps the zero bytes. Without it the string would end after the fifth byte and
    // "rest" would be lost.
    const std::string zip = "PK\x03\x04\x14\0\x06\0rest"s;
    const std::string ole2 = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest";
    for (const std::string encoding : {"", "UTF-8", "UTF-16", "LATIN1"}) {
        SCOPED_TRACE(encoding);
        // The expected text is empty even when the bytes come one at a time, so the first bytes
        // must be held back until they can no longer be the start of a signature. When the input
        // ends early, as "PK\x03" does below, they are given out as text.
        EXPECT_EQ(read_every_way(zip, encoding),
                  (Text_read{"",
                             "1: the input is a ZIP archive, as .xlsx and .ods workbooks are, "
                             "not text"}));
        EXPECT_EQ(read_every_way(ole2, encoding),
                  (Text_read{"",
                             "1: the input is an OLE2 file, as .xls workbooks are, not text: "
                             "save the sheet as CSV"}));
    }
    // Their signatures cut short are text.
    EXPECT_EQ(read_every_way("PK\x03"), (Text_read{"PK\x03"}));
}

// The first line end decides for the whole input. If it is a CR alone, then each CR, CRLF and LF
// comes out as one LF. If it is an LF or a CRLF, nothing is changed, and a later CR stays as a
// character within its line.
TEST(Decoder, LinesThatEndInCrAloneEndInLf)
{
    const std::string note2 = "2" + kGuessed;
    const Case cases[] = {
        {"CR", "A 1\rB 2\rC 3\r", "", {"A 1\nB 2\nC 3\n"}},
        {"CR, no last line end", "A 1\rB 2", "", {"A 1\nB 2"}},
        {"CR alone", "\r", "", {"\n"}},
        {"CR, blank lines", "A\r\r\rB\r", "", {"A\n\n\nB\n"}},
        {"CR with a CRLF among them", "A\rB\r\nC\r", "", {"A\nB\nC\n"}},
        {"CR, then LF alone", "A\rB\nC\r", "", {"A\nB\nC\n"}},
        {"CRLF", "A 1\r\nB 2\r\n", "", {"A 1\r\nB 2\r\n"}},
        {"LF, then a CR within a line", "A\nB\rC\n", "", {"A\nB\rC\n"}},
        {"CRLF, then a CR within a line", "A\r\nB\rC\r\n", "", {"A\r\nB\rC\r\n"}},
        {"CR after the UTF-8 mark",
         "\xEF\xBB\xBF"
         "A\rB\r",
         "",
         {"A\nB\n"}},
        {"CR in UTF-16", utf16(u"A\rB\r\u00EB\r", false, true), "", {"A\nB\n\xC3\xAB\n"}},
        {"CRLF in UTF-16", utf16(u"A\r\nB\r\n", true, true), "", {"A\r\nB\r\n"}},
        {"CR in Windows-1252", "A\r\xE9\r", "", {"A\n\xC3\xA9\n", "", {note2}}},
        {"CR named", "A\r\xE9\r", "LATIN1", {"A\n\xC3\xA9\n"}},
        // An error's line counts the lines that end in CR.
        {"CR, then a refusal",
         "Zo\xC3\xAB\rA\rM\xFC\r",
         "",
         {"Zo\xC3\xAB\nA\nM",
          "3: byte 0xFC is not UTF-8, though the text before it is: save the class in one "
          "encoding, or name its encoding with --encoding=NAME"}},
        {"CR, then a refusal after the CR",
         "Zo\xC3\xAB\r\xFC",
         "",
         {"Zo\xC3\xAB\n",
          "2: byte 0xFC is not UTF-8, though the text before it is: save the class in one "
          "encoding, or name its encoding with --encoding=NAME"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

}  // namespace
