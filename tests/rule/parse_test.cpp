/*
 * Tests parse_rule, default_rule and rule_text with GoogleTest, mostly through tables of short
 * rule texts. Accepted text becomes a Rule, which dump and settings flatten to a string and
 * compare with one built by hand. Refused text goes through refusal, which hands back the
 * Class_input_errors for checks on line, field and wording. The last two tests close the loop by
 * writing a rule out and reading it again. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "fails_bench/rule.h"

using namespace fails_bench;

namespace {

// Every field, so that two rules compare whole and a difference shows which field.
std::string dump(const Rule_component& c, bool lines = true)
{
    std::ostringstream out;
    // The summary is printed as its enum number, so a mismatch shows a number and not a word.
    // Weight, out_of and at_least are printed as stored, so 033.330 and 33.33 count as different.
    out << c.name << " weight=" << c.weight << " summary=" << static_cast<int>(c.summary)
        << " series=" << c.series << " drop=" << c.drop << " best=" << c.best
        << " out_of=" << c.out_of << " at_least=" << c.at_least << " extra=" << c.extra;
    // Left out for a round trip, where the same component may stand on another line once comments
    // and blank lines are gone.
    if (lines) {
        out << " line=" << c.line;
    }
    return out.str();
}

// The part of a rule that is not its components, kept apart so that a test of component lines can
// check that the settings stayed at their defaults.
std::string settings(const Rule& r)
{
    std::ostringstream out;
    out << "pass=" << r.pass << " pass_letter=" << r.pass_letter << " letters=";
    // Letters are printed in stored order, so a reordered list compares unequal even with the same
    // cut-offs.
    for (const Letter_grade& g : r.letters) {
        out << g.letter << ":" << g.cut_off << ";";
    }
    out << " round=" << static_cast<int>(r.round) << " step=" << r.round_step
        << " empty_given=" << r.empty_given << " empty=" << static_cast<int>(r.empty);
    return out.str();
}

// One line for each component in stored order, then the settings. The flag is handed down to the
// component overload and affects nothing else.
std::string dump(const Rule& r, bool lines = true)
{
    std::string out;
    for (const Rule_component& c : r.components) {
        out += dump(c, lines) + "\n";
    }
    return out + settings(r);
}

// Every fault, for a failure's message.
std::string all_of(const Class_input_errors& e)
{
    std::string out;
    for (const Class_file_error& f : e.errors) {
        out += std::to_string(f.line) + ": " + f.what() + "\n";
    }
    return out;
}

// The faults parse_rule refuses text with; none when it reads it.
Class_input_errors refusal(const std::string& text)
{
    // Only Class_input_errors counts as a refusal. An exception of another type passes through and
    // GoogleTest reports it as a failure of the calling test.
    try {
        parse_rule(text);
    } catch (const Class_input_errors& e) {
        return e;
    }
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs; FAIL would not compile here.
    ADD_FAILURE() << "read, not refused: " << text;
    // Holds one fault, so a caller that asserts a single error and then reads it does not index an
    // empty list. The test has already failed by this point.
    return Class_input_errors({Class_file_error(0, "", "")}, 0);
}

// An expected component with the other fields at their defaults. The weight is given without its
// '%', just as parse_rule stores it.
Rule_component component(const char* name, const char* weight, std::size_t line)
{
    Rule_component c;
    c.name = name;
    c.weight = weight;
    c.line = line;
    return c;
}

TEST(DefaultRule, IsTheDefaultRuleWrittenOut)
{
    const std::string text = "midterm = 20%\nfinal = 40%\nhomework = 40% median\npass = 60\n";
    EXPECT_EQ(dump(default_rule()), dump(parse_rule(text)));
    EXPECT_EQ(rule_text(default_rule()), text);
}

TEST(ParseRule, ReadsAComponentLine)
{
    // Takes the component by value, changes that copy and returns it, so a table row can state
    // just the fields that differ from the defaults.
    const auto with = [](Rule_component c, auto change) {
        change(c);
        return c;
    };
    const struct {
        std::string text;
        Rule_component first;
    } cases[] = {
        {"quiz = 100%", component("quiz", "100", 1)},
        {"Quiz=100 %", component("Quiz", "100", 1)},
        {"\tquiz\t=\t100%\t# all of it\n", component("quiz", "100", 1)},
        {"# the course\n\nquiz = 100%\n", component("quiz", "100", 3)},
        {"\xEF\xBB\xBFquiz = 100%\r\n", component("quiz", "100", 1)},
        {"lab = 12.5%\nrest = 87.5%", component("lab", "12.5", 1)},
        {"lab = 0%\nrest = 100%", component("lab", "0", 1)},
        {"lab = 033.330%\nrest = 66.67%", component("lab", "033.330", 1)},
        {"hw = 100% median", with(component("hw", "100", 1),
                                  [](Rule_component& c) {
                                      // A summary word sets two fields. Mean sets only series in
                                      // its row, because summary already holds mean by default.
                                      c.summary = Summary::median;
                                      c.series = true;
                                  })},
        {"hw = 100% Mean",
         with(component("hw", "100", 1), [](Rule_component& c) { c.series = true; })},
        {"hw = 100% drop 1", with(component("hw", "100", 1),
                                  [](Rule_component& c) {
                                      c.drop = 1;
                                      c.series = true;
                                  })},
        {"hw = 100% best 3 LOWEST", with(component("hw", "100", 1),
                                         [](Rule_component& c) {
                                             c.best = 3;
                                             c.summary = Summary::lowest;
                                             c.series = true;
                                         })},
        {"hw = 100% highest", with(component("hw", "100", 1),
                                   [](Rule_component& c) {
                                       c.summary = Summary::highest;
                                       c.series = true;
                                   })},
        {"hw = 100% out of 007",
         with(component("hw", "100", 1), [](Rule_component& c) { c.out_of = "007"; })},
        {"hw = 100% at least -2.50",
         with(component("hw", "100", 1), [](Rule_component& c) { c.at_least = "-2.50"; })},
        {"HW-2_b = 5% EXTRA Points at LEAST 40 Drop 2 OUT of 10.5 Best 5\nx = 100%",
         with(component("HW-2_b", "5", 1),
              [](Rule_component& c) {
                  // This row gives the options in a mixed order and mixed case. The 5% is extra,
                  // so x still has to bring 100% by itself.
                  c.summary = Summary::points;
                  c.series = true;
                  c.drop = 2;
                  c.best = 5;
                  c.out_of = "10.5";
                  c.at_least = "40";
                  c.extra = true;
              })},
    };
    for (const auto& c : cases) {
        const Rule rule = parse_rule(c.text);
        // Guards the index below. Being an ASSERT, it ends the whole test at the first bad row.
        ASSERT_FALSE(rule.components.empty()) << c.text;
        // Only the first component is compared. A second one in the text is there to bring the
        // weights to 100%, as 87.5 does for 12.5.
        EXPECT_EQ(dump(rule.components[0]), dump(c.first)) << c.text;
        EXPECT_EQ(settings(rule), settings(Rule{})) << c.text;
    }
}

TEST(ParseRule, ReadsTheSettings)
{
    // Builds the expected settings; components stay empty because only settings() is compared.
    // Rows without a pass line expect 60, the default.
    const auto rule = [](const char* pass, const char* letter, std::vector<Letter_grade> letters,
                         Round_mode mode, const char* step, bool empty_given, Missing_marks empty) {
        Rule r;
        r.pass = pass;
        r.pass_letter = letter;
        r.letters = std::move(letters);
        r.round = mode;
        r.round_step = step;
        // Tells an explicit 'empty = error' from no empty line at all; both leave the same value
        // in empty.
        r.empty_given = empty_given;
        r.empty = empty;
        return r;
    };
    const auto none = Round_mode::none;
    const auto error = Missing_marks::error;
    // When pass names a letter, pass holds that letter's cut-off and pass_letter its spelling from
    // the letters line: 'pass = c' with 'C 70.0' gives 70.0 and C. The row with pass on the first
    // line shows that the letter is looked up after the later lines are read. Without a pass line,
    // a letter called Pass with cut-off 50 leaves the pass grade at 60.
    const struct {
        std::string text;
        Rule settings;
    } cases[] = {
        {"x = 100%\npass = 55.5", rule("55.5", "", {}, none, "", false, error)},
        {"x = 100%\nPASS=-0.0", rule("-0.0", "", {}, none, "", false, error)},
        {"x = 100%\nletters = A 90, B 80,C 70.0 ,D 60 , F 0\npass = c",
         rule("70.0", "C", {{"A", "90"}, {"B", "80"}, {"C", "70.0"}, {"D", "60"}, {"F", "0"}}, none,
              "", false, error)},
        {"pass = b+\nLetters = A 90, B+ 85.5, F -10\nx = 100%",
         rule("85.5", "B+", {{"A", "90"}, {"B+", "85.5"}, {"F", "-10"}}, none, "", false, error)},
        {"x = 100%\nletters = Pass 50, Fail -0\n",
         rule("60", "", {{"Pass", "50"}, {"Fail", "-0"}}, none, "", false, error)},
        // Letters that read as numbers: pass names the letter.
        {"x = 100%\nletters = 1 90, 2 80, 3 0\npass = 2",
         rule("80", "2", {{"1", "90"}, {"2", "80"}, {"3", "0"}}, none, "", false, error)},
        {"x = 100%\nround = 0.5 Half-Up",
         rule("60", "", {}, Round_mode::half_up, "0.5", false, error)},
        {"x = 100%\nround = 1 half-even",
         rule("60", "", {}, Round_mode::half_even, "1", false, error)},
        {"x = 100%\nround = 0.10 up", rule("60", "", {}, Round_mode::up, "0.10", false, error)},
        {"x = 100%\nround = 2 DOWN", rule("60", "", {}, Round_mode::down, "2", false, error)},
        {"x = 100%\nempty = SKIP", rule("60", "", {}, none, "", true, Missing_marks::skip)},
        {"x = 100%\nempty = zero", rule("60", "", {}, none, "", true, Missing_marks::zero)},
        {"x = 100%\nempty = error", rule("60", "", {}, none, "", true, error)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings(parse_rule(c.text)), settings(c.settings)) << c.text;
    }
}

TEST(ParseRule, RefusesABadLineSayingWhatIsWrong)
{
    // Apart from the one fault, the weights are kept at 100% where the bad number could be taken
    // for one: -5 with 105, .5 with 99.5. A parser that wrongly accepted it would then read the
    // whole rule, and refusal would fail the row. Excellent_very_good12 has 21 characters, one
    // over the limit of 20.
    const struct {
        std::string text;
        std::size_t line;
        std::vector<std::string> words;  // in the message
        // The exact piece of text at fault, in its original case. It is empty when the value is
        // missing, as in 'quiz =', and it can be narrower than what the message quotes: for 'F 10'
        // the field is 10.
        std::string field;
    } cases[] = {
        {"quiz = 100%\nfinal 40%", 2, {"'final 40%'", "has no '='"}, "final 40%"},
        {"= 100%", 1, {"no name before '='"}, "= 100%"},
        {"2quiz = 100%", 1, {"'2quiz'", "not one word"}, "2quiz"},
        {"qu iz = 100%", 1, {"'qu iz'", "not one word"}, "qu iz"},
        {"quiz =", 1, {"'quiz'", "has no weight"}, ""},
        {"quiz = 100", 1, {"'100'", "needs a '%'"}, "100"},
        {"quiz = abc%", 1, {"'abc%'", "not a percentage"}, "abc%"},
        {"quiz = 1e2%", 1, {"'1e2%'", "not a percentage"}, "1e2%"},
        {"quiz = +100%", 1, {"'+100%'", "not a percentage"}, "+100%"},
        {"quiz = .5%\nx = 99.5%", 1, {"'.5%'", "not a percentage"}, ".5%"},
        {"quiz = 5.%\nx = 95%", 1, {"'5.%'", "not a percentage"}, "5.%"},
        {"quiz = 1,000%", 1, {"'1,000%'", "not a percentage"}, "1,000%"},
        {"quiz = -5%\nx = 105%", 1, {"'-5%'", "below 0"}, "-5%"},
        {"x = 100%\nquiz = 0% mean median", 2, {"'median'", "follows another"}, "median"},
        {"quiz = 100% drop", 1, {"'drop'", "needs a number"}, "drop"},
        {"quiz = 100% drop 0", 1, {"drop '0'", "not a whole number from 1"}, "0"},
        {"quiz = 100% best 1.5", 1, {"best '1.5'", "not a whole number"}, "1.5"},
        {"quiz = 100% drop -1", 1, {"drop '-1'", "not a whole number"}, "-1"},
        {"quiz = 100% drop 99999999999999999999999", 1, {"too large"}, "99999999999999999999999"},
        {"quiz = 100% drop 1 DROP 2", 1, {"'DROP'", "given twice"}, "DROP"},
        {"quiz = 100% out 10", 1, {"'out'", "'10'", "out of"}, "10"},
        {"quiz = 100% out of", 1, {"'out of'", "needs a maximum"}, "of"},
        {"quiz = 100% out of 0", 1, {"'0'", "not a maximum above 0"}, "0"},
        {"quiz = 100% out of -10", 1, {"'-10'", "not a maximum above 0"}, "-10"},
        {"quiz = 100% at least", 1, {"'at least'", "needs a grade"}, "least"},
        {"quiz = 100% at most 40", 1, {"'most'", "at least"}, "most"},
        {"quiz = 100% at least forty", 1, {"'forty'", "not a number"}, "forty"},
        {"quiz = 100% extra Extra", 1, {"'Extra'", "given twice"}, "Extra"},
        {"quiz = 100% weekly", 1, {"'weekly'", "not an option"}, "weekly"},
        {"quiz = 100%\nQUIZ = 0%", 2, {"'QUIZ'", "given twice", "line 1"}, "QUIZ"},
        {"quiz = 100%\npass = 60\nPass = 50", 3, {"given twice", "line 2"}, "50"},
        {"quiz = 100%\npass =", 2, {"pass", "has no value"}, ""},
        {"quiz = 100%\npass = 60 70", 2, {"one grade", "'60 70'"}, "60 70"},
        {"quiz = 100%\npass = sixty",
         2,
         {"'sixty'", "neither a number nor a letter", "no letters"},
         "sixty"},
        {"quiz = 100%\nletters = A 90, F 0\npass = C", 3, {"'C'", "nor a letter"}, "C"},
        {"quiz = 100%\nletters =", 2, {"letters", "has no value"}, ""},
        {"quiz = 100%\nletters = A 90, B 95, F 0", 2, {"'B'", "95", "not below", "'A'"}, "B 95"},
        {"quiz = 100%\nletters = A 90, B 90.0, F 0", 2, {"'B'", "not below"}, "B 90.0"},
        {"quiz = 100%\nletters = A 90, F 0, G -1, H -0.5", 2, {"'H'", "not below"}, "H -0.5"},
        {"quiz = 100%\nletters = A 90, a 80, F 0", 2, {"'a'", "given twice"}, "a"},
        {"quiz = 100%\nletters = A 90,, F 0", 2, {"empty entry"}, "A 90,, F 0"},
        {"quiz = 100%\nletters = A 90, F 0,", 2, {"empty entry"}, "A 90, F 0,"},
        {"quiz = 100%\nletters = A 90, B, F 0", 2, {"'B'", "not a letter and its cut-off"}, "B"},
        {"quiz = 100%\nletters = A 90, B 80 x, F 0", 2, {"'B 80 x'", "not a letter"}, "B 80 x"},
        {"quiz = 100%\nletters = A x, F 0", 2, {"'x'", "of 'A'", "not a number"}, "x"},
        {"quiz = 100%\nletters = A 90, F 10", 2, {"'F 10'", "above 0"}, "10"},
        {"quiz = 100%\nletters = A 90, F 0.001", 2, {"'F 0.001'", "above 0"}, "0.001"},
        {"quiz = 100%\nletters = Excellent_very_good12 90, F 0",
         2,
         {"longer than 20"},
         "Excellent_very_good12"},
        {"quiz = 100%\nletters = \xC3\x89 90, F 0", 2, {"printable ASCII"}, "\xC3\x89"},
        {"quiz = 100%\nround = 0.5", 2, {"a step and a mode", "'0.5'"}, "0.5"},
        {"quiz = 100%\nround = 0 half-up", 2, {"'0'", "above 0"}, "0"},
        {"quiz = 100%\nround = 1 nearest",
         2,
         {"'nearest'", "half-up, half-even, up or down"},
         "nearest"},
        {"quiz = 100%\nempty = blank", 2, {"error, zero or skip", "'blank'"}, "blank"},
    };
    for (const auto& c : cases) {
        const Class_input_errors e = refusal(c.text);
        // Exactly one fault also means no follow-on faults: an unreadable component must not add a
        // second complaint about the sum of the weights or about having no component.
        ASSERT_EQ(e.errors.size(), 1U) << c.text << "\n" << all_of(e);
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.field, c.field) << c.text;
        // Looks for fragments and not the full message, so the wording around them can change
        // without touching the table.
        for (const std::string& word : c.words) {
            EXPECT_NE(std::string(e.what()).find(word), std::string::npos)
                << c.text << "\n"
                << e.what() << "\nlacks " << word;
        }
    }
}

TEST(ParseRule, RefusesBytesThatAreNotText)
{
    // Byte positions count from 1 within the line: in 'x = 0%' the weight ends at byte 6, so the
    // \x01 after it is byte 7. The row with a zero byte passes its length, 12, because a string
    // built from a plain literal would stop before that byte. \xc2\x85 is well-formed UTF-8 but
    // encodes a control character, so both bytes are shown.
    const struct {
        std::string text;
        std::size_t line;
        std::string says;
    } cases[] = {
        {"quiz = 100%\nx = 0%\x01", 2, "control character (\\x01, byte 7)"},
        {std::string("quiz = 100%\0", 12), 1, "control character (\\x00, byte 12)"},
        {"quiz = 100%\rx\n", 1, "control character (\\x0d, byte 12)"},
        {"quiz = 100%\n\x1b[2J# clear\n", 2, "control character (\\x1b, byte 1)"},
        {"quiz = 100% # caf\xFF\n", 1, "not UTF-8 text (\\xff, byte 18)"},
        {"quiz = 100% # \xC3\n", 1, "not UTF-8 text (\\xc3, byte 15)"},
        {"quiz = 100% # \xC2\x85\n", 1, "control character (\\xc2\\x85, byte 15)"},
    };
    for (const auto& c : cases) {
        const Class_input_errors e = refusal(c.text);
        ASSERT_EQ(e.errors.size(), 1U) << all_of(e);
        EXPECT_EQ(e.line, c.line) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        // The message must spell a bad byte out as visible characters. A raw \x1b[2J copied into
        // it would clear the terminal of whoever prints it.
        for (const char ch : std::string(e.what())) {
            // Without the cast, bytes from 0x80 up are negative where char is signed, and would
            // count as below 0x20.
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << e.what();
        }
    }
    // Text beyond ASCII in a comment is a teacher's own words.
    EXPECT_NO_THROW(parse_rule("quiz = 100% # Zo\xC3\xAB's \xE2\x82\xAC \xF0\x9F\x98\x80\n"));
}

TEST(ParseRule, ListsEveryBadLineAtOnce)
{
    const Class_input_errors e = refusal(
        "quiz = 100%\n"
        "final = forty%\n"
        "# fine\n"
        "pass = C\n"
        "round = 1 sideways\n"
        "hw = 0% drop 0\n"
        "empty = skip\n"
        "empty = zero\n"
        "letters = A 50, B 60, F 0\n");
    std::vector<std::size_t> lines;
    for (const Class_file_error& f : e.errors) {
        lines.push_back(f.line);
    }
    // pass names a letter, but the letters line cannot be read: that line's fault alone.
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 5, 6, 8, 9})) << all_of(e);
    EXPECT_EQ(e.more, 0U);
}

TEST(ParseRule, PutsAFaultOfTheWholeAmongTheLines)
{
    // Both component lines can be read, so their sum, 60 + 30 = 90, is reported along with the bad
    // pass and empty lines.
    const Class_input_errors e = refusal("x = 60%\npass = Z\ny = 30%\nempty = none\n");
    ASSERT_EQ(e.errors.size(), 3U) << all_of(e);
    EXPECT_EQ(e.errors[0].line, 0U);
    EXPECT_NE(std::string(e.errors[0].what()).find("add up to 90%"), std::string::npos);
    EXPECT_EQ(e.errors[1].line, 2U);
    EXPECT_EQ(e.errors[2].line, 4U);
}

TEST(ParseRule, ReportsTheFirstFaultsAndCountsTheRest)
{
    std::string text = "quiz = 100%\n";
    // Five faults beyond the limit, so that the cut-off and the count of the rest both show.
    for (std::size_t i = 0; i < kMaxReportedErrors + 5; ++i) {
        text += "bad line\n";
    }
    const Class_input_errors e = refusal(text);
    ASSERT_EQ(e.errors.size(), kMaxReportedErrors);
    for (std::size_t i = 0; i < e.errors.size(); ++i) {
        EXPECT_EQ(e.errors[i].line, i + 2);
    }
    EXPECT_EQ(e.more, 5U);
}

TEST(ParseRule, WantsTheWeightsToMakeExactly100)
{
    // The sum must be exact in decimal. 100.0000000000000000000001 would round to 100 in a double
    // and be let through. The sum is reported without trailing zeros, so 60.50 + 40.0 gives 100.5.
    // Extra components do not count: 50 + 45 with a 5% bonus is 95, and a bonus alone gives 0.
    const struct {
        std::string text;
        std::string sum;  // empty: read
    } cases[] = {
        {"a = 33.33%\nb = 33.33%\nc = 33.34%", ""},
        {"a = 33.33%\nb = 33.33%\nc = 33.33%", "99.99"},
        {"a = 100.0000000000000000000001%", "100.0000000000000000000001"},
        {"a = 99.9999999999999999999999%", "99.9999999999999999999999"},
        {"a = 050%\nb = 50.000%", ""},
        {"a = 99.9990%\nb = 0.0010%", ""},
        {"a = 60.50%\nb = 40.0%", "100.5"},
        {"a = 0.001%", "0.001"},
        {"a = 0%", "0"},
        {"a = 50%\nb = 50%\nbonus = 5% extra", ""},
        {"a = 50%\nb = 45%\nbonus = 5% extra", "95"},
        {"bonus = 100% extra", "0"},
    };
    for (const auto& c : cases) {
        if (c.sum.empty()) {
            EXPECT_NO_THROW(parse_rule(c.text)) << c.text;
            continue;
        }
        const Class_input_errors e = refusal(c.text);
        ASSERT_EQ(e.errors.size(), 1U) << all_of(e);
        // The sum belongs to no single line, hence 0.
        EXPECT_EQ(e.line, 0U);
        EXPECT_NE(std::string(e.what()).find("add up to " + c.sum + "%, not 100%"),
                  std::string::npos)
            << c.text << "\n"
            << e.what();
    }
    // A thousand tenths carry through every digit of the sum.
    std::string tenths;
    // 1000 times 0.1 is exactly 100, whereas adding 0.1 repeatedly in binary floating point drifts
    // away from it.
    for (int i = 0; i < 1000; ++i) {
        tenths += "c" + std::to_string(i) + " = 0.1%\n";
    }
    EXPECT_NO_THROW(parse_rule(tenths));
}

TEST(ParseRule, RefusesARuleWithNoComponent)
{
    // Each text must give the one fault about components, without a second one saying that the
    // weights add up to 0%.
    for (const char* text : {"", "\n\n", "# nothing yet\npass = 50\n"}) {
        const Class_input_errors e = refusal(text);
        ASSERT_EQ(e.errors.size(), 1U) << all_of(e);
        EXPECT_EQ(e.line, 0U);
        EXPECT_NE(std::string(e.what()).find("no component"), std::string::npos) << e.what();
    }
    // A component line that cannot be read says so, and not that there is none.
    const Class_input_errors e = refusal("quiz = lots\n");
    ASSERT_EQ(e.errors.size(), 1U) << all_of(e);
    EXPECT_EQ(e.line, 1U);
}

TEST(ParseRule, KeepsItsCostBounded)
{
    const std::string first = "quiz = 100%\n";
    // Exactly 1048576 bytes, the longest text accepted. The first line takes 12 bytes and the rest
    // is a single comment line of '#'.
    std::string text = first + std::string((std::size_t{1} << 20) - first.size(), '#');
    EXPECT_NO_THROW(parse_rule(text));
    // One byte more tips it over the limit, and the fault is put on the whole text, not on the
    // long line.
    text += '#';
    const Class_input_errors long_rule = refusal(text);
    EXPECT_EQ(long_rule.line, 0U);
    EXPECT_NE(std::string(long_rule.what()).find("longer than 1048576 bytes"), std::string::npos);

    std::string many = "c0 = 100%\n";
    // c0 and c1 to c9999 make 10000 components, the most accepted. The added ones weigh 0%, so the
    // sum stays at 100%.
    for (int i = 1; i < 10000; ++i) {
        many += "c" + std::to_string(i) + " = 0%\n";
    }
    EXPECT_EQ(parse_rule(many).components.size(), 10000U);
    // Two components too many still give one fault, at the first line past the limit, so a huge
    // file does not yield a long list of them.
    many += "one_more = 0%\nand_another = 0%\n";
    const Class_input_errors too_many = refusal(many);
    ASSERT_EQ(too_many.errors.size(), 1U) << all_of(too_many);
    EXPECT_EQ(too_many.line, 10001U);
    EXPECT_NE(std::string(too_many.what()).find("more than 10000 components"), std::string::npos);
}

TEST(RuleText, WritesTheOneFormItReads)
{
    // The written form puts the components first, then pass, letters, round and empty. Options
    // follow the order summary, drop, best, out of, at least, extra. Numbers keep their spelling,
    // such as 12.50 and 70.0, and 'empty = error' is written when it was given, although it is the
    // default.
    const std::string canonical[] = {
        "midterm = 20%\nfinal = 40%\nhomework = 40% median\npass = 60\n",
        "quiz = 30% mean drop 1 out of 10\n"
        "Final = 70% at least 40\n"
        "bonus = 5% points best 2 extra\n"
        "pass = C\n"
        "letters = A 93, A- 90, C 70.0, F 0\n"
        "round = 0.5 half-up\n"
        "empty = skip\n",
        "lab = 12.50% lowest drop 2 best 3 out of 7.5 at least -1\n"
        "exam = 87.5% highest\n"
        "pass = 59.99\n"
        "round = 1 half-even\n",
        "x = 100%\npass = 50\nround = 0.1 up\nempty = error\n",
        "x = 100%\npass = 50\nround = 2 down\nempty = zero\n",
    };
    for (const std::string& text : canonical) {
        EXPECT_EQ(rule_text(parse_rule(text)), text);
    }
}

TEST(RuleText, ReadsBackAsTheSameRule)
{
    // Texts that are not in the written form: comments, odd spacing and case, carriage returns,
    // and settings placed before components. In the last one pass must be written as the letter 2,
    // because its cut-off 80 would lose the letter.
    const std::string rules[] = {
        "midterm = 20%\nfinal = 40%\nhomework = 40% median\npass = 60\n",
        "# a course\nQuiz = 30 % DROP 1 Out Of 010 # ten each\n\nfinal=70% AT LEAST 40.0\r\n",
        "hw = 100% best 4\nletters = Pass 50, Fail 0\npass = pass\n",
        "pass = b\nletters = A 90, B 80, F -5\nlab = 50% points\nexam = 50% extra\n"
        "exam2 = 50%\nround = 0.25 HALF-EVEN\nempty = Zero\n",
        "hw = 100% drop 2\nletters = 1 90, 2 80, 3 0\npass = 2\n",
    };
    for (const std::string& text : rules) {
        const Rule first = parse_rule(text);
        const std::string written = rule_text(first);
        const Rule again = parse_rule(written);
        EXPECT_EQ(dump(again, false), dump(first, false)) << text << "\nwritten as\n" << written;
        // Writing a second time changes nothing, so the written form is stable after one pass.
        EXPECT_EQ(rule_text(again), written);
    }
}

}  // namespace
