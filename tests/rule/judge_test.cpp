// A student graded by a course's rule: each setting of a component and of the rule, the
// printed grade, and exactness where doubles would decide otherwise; then judge_by_rule
// against a plain exact grader, on students generated near the marks.
#include "rule/judge.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "exact/exact_grade.h"
#include "exact/number.h"
#include "fails_bench/class_file_error.h"
#include "fails_bench/rule.h"

using namespace fails_bench;

namespace {

// Weight stays text, since the rule's numbers are read when it is compiled. A malformed weight can
// therefore be passed in to provoke an error.
Rule_component part(const std::string& name, const std::string& weight,
                    Summary summary = Summary::mean)
{
    Rule_component c;
    c.name = name;
    c.weight = weight;
    c.summary = summary;
    c.series = true;
    c.line = 1;
    return c;
}

// Takes the components as given, without checking that their weights add up to 100. Letters and
// rounding keep their defaults until a test sets them.
Rule rule_of(std::vector<Rule_component> parts, const std::string& pass = "60")
{
    Rule r;
    r.components = std::move(parts);
    r.pass = pass;
    return r;
}

// One component, the whole grade, with the rule's other settings as given.
Rule whole(Rule_component c = part("final", "100"))
{
    // With a weight of 100 the grade equals the component's own summary, so the expected grades
    // can be worked out from the shares alone.
    return rule_of({std::move(c)});
}

// An empty maximum leaves the score to be measured against the component's out_of, or against 100
// when that is empty too.
std::vector<Rule_score> scores_of(std::initializer_list<const char*> texts,
                                  const char* maximum = "")
{
    std::vector<Rule_score> scores;
    for (const char* text : texts) {
        scores.push_back(Rule_score{text, maximum});
    }
    return scores;
}

// Ordered from the highest cut-off down: the plain grader below takes the first letter whose
// cut-off is reached, and the last one when none is.
const std::vector<Letter_grade> kLetters = {
    {"A", "90"}, {"B", "80"}, {"C", "70"}, {"D", "60"}, {"F", "0"}};

TEST(RuleSummary, EachSummaryOfSharesOfMixedMaxima)
{
    // 8 of 10, 9 of 20, 30 of 40: shares 80, 45, 75.
    const std::vector<Rule_score> three = {{"8", "10"}, {"9", "20"}, {"30", "40"}};
    // And 10 of 10: 100.
    std::vector<Rule_score> four = three;
    four.push_back({"10", "10"});
    // The mean is 200 / 3, cut to twelve significant digits. For the median of four, the sorted
    // shares are 45, 75, 80 and 100, so the answer is (75 + 80) / 2. Points differ from the mean
    // because a score with a larger maximum counts for more.
    const struct {
        Summary summary;
        const std::vector<Rule_score>* scores;
        const char* grade;
    } cases[] = {
        {Summary::mean, &three, "66.6666666667"},
        {Summary::median, &three, "75"},
        {Summary::median, &four, "77.5"},            // the mean of the middle two
        {Summary::points, &three, "67.1428571429"},  // 47 of 70
        {Summary::lowest, &three, "45"},
        {Summary::highest, &four, "100"},
    };
    for (const auto& c : cases) {
        const Rule_grade g = grade_by_rule(whole(part("quiz", "100", c.summary)), {*c.scores});
        EXPECT_TRUE(g.graded);
        EXPECT_EQ(g.grade, c.grade) << static_cast<int>(c.summary);
    }
}

TEST(RuleSummary, DropAndBestChooseByShareAfterScaling)
{
    // Shares 80, 45, 75, 100: 9 of 20 is the lowest, though 8 is the lowest score.
    const std::vector<Rule_score> scores = {{"8", "10"}, {"9", "20"}, {"30", "40"}, {"10", "10"}};
    // A zero in drop or best switches that choice off. Dropping comes first and best then picks
    // from what is left. Dropping by raw score instead would remove 8 of 10 and leave a mean of
    // (45 + 75 + 100) / 3.
    const struct {
        Summary summary;
        std::size_t drop;
        std::size_t best;
        const char* grade;
    } cases[] = {
        {Summary::mean, 1, 0, "85"},    // 80, 75, 100
        {Summary::mean, 2, 0, "90"},    // 80, 100
        {Summary::mean, 0, 2, "90"},    // 100, 80
        {Summary::mean, 0, 3, "85"},    // 100, 80, 75
        {Summary::mean, 1, 2, "90"},    // 45 dropped, then the best two
        {Summary::median, 1, 0, "80"},  // of 75, 80, 100
        {Summary::lowest, 1, 0, "75"},  {Summary::points, 1, 0, "80"},  // 48 of 60
        {Summary::points, 0, 1, "100"},
    };
    for (const auto& c : cases) {
        Rule_component quiz = part("quiz", "100", c.summary);
        quiz.drop = c.drop;
        quiz.best = c.best;
        const Rule_grade g = grade_by_rule(whole(quiz), {scores});
        EXPECT_EQ(g.grade, c.grade) << "drop " << c.drop << " best " << c.best;
    }
}

TEST(RuleSummary, EqualSharesAreDroppedInTheOrderOfTheirCellsAndCloseOnesExactly)
{
    // 0 of 1 and 0 of 1000 are both 0: the first is dropped, and the points are 5 of 1005.
    Rule_component quiz = part("quiz", "100", Summary::points);
    // Points reveal which of two equal shares went; a mean of the rest would be 50 either way. In
    // the last case, dropping 2 of 20 leaves about 6 of 15, which reads 40, while dropping the
    // other would leave 7 of 25, or 28.
    quiz.drop = 1;
    EXPECT_EQ(grade_by_rule(whole(quiz), {{{"5", "5"}, {"0", "1"}, {"0", "1000"}}}).grade,
              "0.497512437811");
    EXPECT_EQ(grade_by_rule(whole(quiz), {{{"5", "5"}, {"0", "1000"}, {"0", "1"}}}).grade,
              "83.3333333333");
    // Shares whose doubles tie though the first is higher: the second is the one dropped.
    EXPECT_EQ(
        grade_by_rule(whole(quiz), {{{"1.000000000000000001", "10"}, {"2", "20"}, {"5", "5"}}})
            .grade,
        "40");
}

TEST(RuleComponent, OutOfAtLeastAndExtra)
{
    // The scores 3.5 and 7 are shares of 50 and 100, hence 75. With a maximum of 14 on the score
    // itself, 3.5 is a share of 25 and the 7 is ignored.
    Rule_component quiz = part("quiz", "100");
    quiz.out_of = "7";
    EXPECT_EQ(grade_by_rule(whole(quiz), {scores_of({"3.5", "7"})}).grade, "75");
    // A column's own maximum is taken as given.
    EXPECT_EQ(grade_by_rule(whole(quiz), {{{"3.5", "14"}}}).grade, "25");

    // The floor is tested on the component's exact share, not on the printed grade. In the last
    // case the grade is far above the pass mark and rounds to 75 at twelve digits, yet the student
    // fails because the midterm is just under 50.
    Rule_component midterm = part("midterm", "50");
    midterm.at_least = "50";
    const Rule at_least = rule_of({midterm, part("final", "50")});
    const struct {
        const char* midterm;
        const char* grade;
        bool passes;
    } cases[] = {
        {"50", "75", true},  // at exactly the value
        {"49.99", "74.995", false},
        {"49.999999999999999999", "75", false},  // reads 75, and fails all the same
    };
    for (const auto& c : cases) {
        const Rule_grade g = grade_by_rule(at_least, {scores_of({c.midterm}), scores_of({"100"})});
        EXPECT_EQ(g.grade, c.grade);
        EXPECT_EQ(g.passes, c.passes) << c.midterm;
    }

    // An extra component adds its points on top of the full 100 of the others: 50 + 50 + 10 gives
    // 110, with no cap.
    Rule_component bonus = part("bonus", "10");
    bonus.extra = true;
    const Rule_grade g =
        grade_by_rule(rule_of({part("a", "50"), part("b", "50"), bonus}),
                      {scores_of({"100"}), scores_of({"100"}), scores_of({"100"})});
    EXPECT_EQ(g.grade, "110");
}

TEST(RuleLetters, EachGradeFromItsCutOffUp)
{
    Rule r = whole();
    r.letters = kLetters;
    const struct {
        const char* score;
        const char* letter;
        bool passes;
    } cases[] = {
        {"100", "A", true},    {"90", "A", true},    {"89.999", "B", true},
        {"80", "B", true},     {"79.99", "C", true}, {"60", "D", true},
        {"59.99", "F", false}, {"0", "F", false},    {"-5", "F", false},  // below every cut-off
    };
    for (const auto& c : cases) {
        const Rule_grade g = grade_by_rule(r, {scores_of({c.score})});
        EXPECT_EQ(g.letter, c.letter) << c.score;
        EXPECT_EQ(g.passes, c.passes) << c.score;
    }
    // Passing as a letter: at or above its cut-off.
    r.pass = "70";
    // The letter and its cut-off are set together, so pass holds the number that belongs to "C".
    r.pass_letter = "C";
    EXPECT_TRUE(grade_by_rule(r, {scores_of({"70"})}).passes);
    // The nearest double to this score is 70 itself, so a comparison in doubles would let the
    // student pass.
    EXPECT_FALSE(grade_by_rule(r, {scores_of({"69.99999999999999999"})}).passes);
}

TEST(RuleRounding, EachModeAtHalfStepsEachWay)
{
    // On ties half_up moves away from zero, so -2.5 gives -3, while up and down go towards
    // positive and negative infinity. Rounding works on the grade divided by the step: 79.25 / 0.5
    // is 158.5, which half_up takes to 159, or 79.5, and half_even to 158, or 79. A result of zero
    // has no minus sign, as for -0.4.
    const struct {
        Round_mode mode;
        const char* step;
        const char* score;
        const char* grade;
    } cases[] = {
        {Round_mode::half_up, "1", "79.5", "80"},
        {Round_mode::half_up, "1", "79.49999999999999999", "79"},
        {Round_mode::half_up, "1", "-2.5", "-3"},
        {Round_mode::half_up, "1", "-0.4", "0"},
        {Round_mode::half_even, "1", "79.5", "80"},
        {Round_mode::half_even, "1", "80.5", "80"},
        {Round_mode::half_even, "1", "80.50000000000000001", "81"},
        {Round_mode::half_even, "1", "-2.5", "-2"},
        {Round_mode::half_even, "1", "-3.5", "-4"},
        {Round_mode::up, "1", "79.2", "80"},
        {Round_mode::up, "1", "79", "79"},
        {Round_mode::up, "1", "79.00000000000000001", "80"},
        {Round_mode::up, "1", "-2.5", "-2"},
        {Round_mode::down, "1", "79.8", "79"},
        {Round_mode::down, "1", "79.99999999999999999", "79"},
        {Round_mode::down, "1", "-2.5", "-3"},
        {Round_mode::half_up, "0.5", "79.25", "79.5"},
        {Round_mode::half_even, "0.5", "79.25", "79"},
        {Round_mode::half_even, "0.5", "79.75", "80"},
        {Round_mode::half_up, "0.1", "77.75", "77.8"},
        {Round_mode::half_up, "0.001", "0.0004", "0"},
        {Round_mode::half_up, "25", "112.5", "125"},
    };
    for (const auto& c : cases) {
        Rule r = whole();
        r.round = c.mode;
        r.round_step = c.step;
        EXPECT_EQ(grade_by_rule(r, {scores_of({c.score})}).grade, c.grade)
            << c.score << " step " << c.step << " mode " << static_cast<int>(c.mode);
    }
}

TEST(RuleRounding, PassMarkAndLettersTakeTheRoundedGrade)
{
    Rule r = whole();
    r.round = Round_mode::half_up;
    r.round_step = "1";
    r.letters = kLetters;
    // Before rounding, 59.5 would fail and earn an F, so passing with a D proves that both
    // decisions use the rounded 60.
    const Rule_grade up = grade_by_rule(r, {scores_of({"59.5"})});
    EXPECT_EQ(up.grade, "60");
    EXPECT_TRUE(up.passes);
    EXPECT_EQ(up.letter, "D");
    r.round = Round_mode::down;
    const Rule_grade down = grade_by_rule(r, {scores_of({"79.99"})});
    EXPECT_EQ(down.grade, "79");
    EXPECT_EQ(down.letter, "C");
}

TEST(RulePrinting, TwelveDigitsOrAsManyMoreAsKeepTheGradeOnItsSide)
{
    // The cut-off of A needs fifteen digits to write, so twelve printed digits can land on the
    // wrong side of it. The negative cut-off checks the same thing below zero.
    const std::vector<Letter_grade> fine = {{"A", "80.0000000000001"}, {"B", "0"}, {"C", "-10"}};
    // Digits are added until the printed value compares with the marks as the exact grade does. At
    // twelve digits 80.00000000000014 would read 80, below the cut-off of A, and fifteen digits
    // are the first that do not. A grade just above a mark may read as the mark, since that still
    // counts as reaching it.
    const struct {
        const char* score;
        bool letters;
        const char* grade;
    } cases[] = {
        {"66.66666666666666", false, "66.6666666667"},
        {"59.9999999999999", false, "59.9999999999999"},  // failing: never "60"
        {"59.99999999999999999", false, "59.99999999999999999"},
        {"60.00000000000000001", false, "60"},            // passing, and reads so
        {"80.00000000000014", true, "80.0000000000001"},  // at or above a std::int64_t cut-off
        {"80.00000000000009", true, "80"},                // below it
        {"80.0000000000001", true, "80.0000000000001"},
        {"-10.00000000000001", true, "-10.00000000000001"},  // below a negative cut-off
        {"-9.99999999999999999", true, "-10"},
        {"0.00001", false, "1e-05"},
        {"123456789012345", false, "1.23456789012e+14"},
        {"0", false, "0"},
        {"-0", false, "0"},
        {"-0.000e5", false, "0"},
    };
    for (const auto& c : cases) {
        Rule r = whole();
        if (c.letters) {
            r.letters = fine;
        }
        EXPECT_EQ(grade_by_rule(r, {scores_of({c.score})}).grade, c.grade) << c.score;
    }
    // A grade of exactly zero from scores that cancel.
    const Rule_grade zero = grade_by_rule(rule_of({part("a", "50"), part("b", "50")}),
                                          {scores_of({"10"}), scores_of({"-10"})});
    EXPECT_EQ(zero.grade, "0");
}

TEST(RuleExactness, SharesAndWeightsAreExactRationals)
{
    Rule_component quiz = part("quiz", "20");
    quiz.out_of = "9";
    EXPECT_EQ(
        grade_by_rule(rule_of({quiz, part("final", "80")}), {scores_of({"7"}), scores_of({"0"})})
            .grade,
        "15.5555555556");

    // Thirds: 5, 5 and 6.2 of 9 are 55.5..., 55.5... and 68.8..., a mean of exactly 60.
    Rule_component thirds = part("quiz", "100");
    thirds.out_of = "9";
    // The sum 5 + 5 + 6.2 is 16.2 of 27, exactly 60 percent. The share 5 / 9 has no exact double,
    // so rounding on the way could miss the pass mark.
    const Rule_grade sixty = grade_by_rule(whole(thirds), {scores_of({"5", "5", "6.2"})});
    EXPECT_EQ(sixty.grade, "60");
    EXPECT_TRUE(sixty.passes);
    // Taking 1e-14 from one score lowers the mean by about 3.7e-14. The text needs sixteen digits
    // here, because at fifteen it would still round to 60.
    const Rule_grade below =
        grade_by_rule(whole(thirds), {scores_of({"5", "5", "6.19999999999999"})});
    EXPECT_EQ(below.grade, "59.99999999999996");
    EXPECT_FALSE(below.passes);

    // Weights of a third, written out, that add up to exactly 100.
    const Rule_grade thirds_weighted =
        grade_by_rule(rule_of({part("a", "33.33"), part("b", "33.33"), part("c", "33.34")}),
                      {scores_of({"60"}), scores_of({"60"}), scores_of({"60"})});
    EXPECT_EQ(thirds_weighted.grade, "60");
    EXPECT_TRUE(thirds_weighted.passes);

    // A score of two thousand digits, a hair below the pass mark.
    const std::string hair = "59." + std::string(2000, '9');
    const Rule_grade long_score = grade_by_rule(whole(), {{{hair, ""}}});
    EXPECT_EQ(long_score.grade, hair);
    EXPECT_FALSE(long_score.passes);
}

TEST(RulePublic, TheHeadersExample)
{
    Rule_component quiz = part("quiz", "30");
    quiz.drop = 1;
    quiz.out_of = "10";
    const Rule r = rule_of({quiz, part("final", "70")}, "50");
    // Dropping the 4 leaves shares of 70 and 90, a mean of 80. The grade is 0.3 * 80 + 0.7 * 52 =
    // 24 + 36.4. The letter is empty because the rule defines none.
    const Rule_grade g = grade_by_rule(r, {scores_of({"7", "9", "4"}), scores_of({"52"})});
    EXPECT_TRUE(g.graded);
    EXPECT_EQ(g.grade, "60.4");
    EXPECT_TRUE(g.passes);
    EXPECT_EQ(g.letter, "");
}

TEST(RuleUngraded, SaysWhichComponentLacksWhat)
{
    // The number still needed is the larger of drop + 1 and drop + best, less the scores present.
    // With drop 1, best 3 and three scores that is 4 - 3, hence "one more". No score at all has a
    // wording of its own.
    const struct {
        std::size_t drop;
        std::size_t best;
        std::vector<Rule_score> scores;
        const char* why;
    } cases[] = {
        {0, 0, {}, "has no quiz score"},
        {2, 0, scores_of({"5"}), "has 1 quiz score; the rule drops 2 and needs 2 more"},
        {1, 0, scores_of({"5"}), "has 1 quiz score; the rule drops 1 and needs one more"},
        {0, 3, scores_of({"5", "6"}),
         "has 2 quiz scores; the rule keeps the best 3 and needs one more"},
        {1, 3, scores_of({"5", "6", "7"}),
         "has 3 quiz scores; the rule drops 1, keeps the best 3 and needs one more"},
    };
    for (const auto& c : cases) {
        Rule_component quiz = part("quiz", "50");
        quiz.drop = c.drop;
        quiz.best = c.best;
        // The quiz stands second, after a component that has its score, so the message must name
        // the one that falls short and not simply the first.
        const Rule_grade g =
            grade_by_rule(rule_of({part("final", "50"), quiz}), {scores_of({"90"}), c.scores});
        EXPECT_FALSE(g.graded);
        EXPECT_EQ(g.why, c.why);
        EXPECT_EQ(g.grade, "");
    }
    // Enough, exactly.
    Rule_component quiz = part("quiz", "100");
    // Dropping one and keeping the best two takes exactly three scores, the smallest count that is
    // graded.
    quiz.drop = 1;
    quiz.best = 2;
    EXPECT_TRUE(grade_by_rule(whole(quiz), {scores_of({"1", "2", "3"})}).graded);
}

TEST(RuleInput, RefusesWhatIsNotANumber)
{
    const Rule r = whole();
    // The text in says must occur in the exception's message, which for a malformed or overflowing
    // number is the offending text itself.
    const struct {
        std::vector<Rule_score> scores;
        const char* says;
    } cases[] = {
        {{{"abc", ""}}, "abc"},         {{{"1e999", ""}}, "1e999"},
        {{{"50", "0"}}, "not above 0"}, {{{"50", "-7"}}, "not above 0"},
        {{{"50", "seven"}}, "seven"},
    };
    for (const auto& c : cases) {
        try {
            grade_by_rule(r, {c.scores});
            // Reached only when the call returns without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << c.says;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // The list of score vectors must match the rule's components. An empty list is refused with an
    // exception, unlike an empty vector for one component, which gives an ungraded result.
    EXPECT_THROW(grade_by_rule(r, {}), std::invalid_argument);

    Rule bad = rule_of({part("final", "50"), part("quiz", "5o")});
    bad.components[1].line = 7;
    try {
        compile_rule(bad);
        ADD_FAILURE();
    } catch (const Class_file_error& e) {
        EXPECT_EQ(e.line, 7U);
        EXPECT_NE(std::string(e.what()).find("5o"), std::string::npos) << e.what();
    }
}

// The plain exact grader: Boost's rationals, every share and choice exact, no double.
namespace plain {

using Int = boost::multiprecision::cpp_int;
using Q = boost::multiprecision::cpp_rational;

// A negative k gives an exact fraction: -2 yields 1 / 100. The sign is taken off first because pow
// expects an unsigned exponent.
Q power_of_ten(std::int64_t k)
{
    const Int p = boost::multiprecision::pow(Int(10), static_cast<unsigned>(k < 0 ? -k : k));
    return k < 0 ? Q(Int(1), p) : Q(p);
}

// Turns decimal text into an exact fraction by gathering its digits as one integer and tracking a
// power of ten: "-7.25" becomes 725 times 10^-2, negated. It does not validate, so the text must
// be a well-formed, non-empty decimal number.
Q value(const std::string& text)
{
    std::string digits;
    std::int64_t exponent = 0;
    bool negative = false;
    std::size_t i = 0;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i++] == '-';
    }
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            exponent = 0;
            // Looks ahead to count the digits after the point, one power of ten less for each. The
            // outer loop still goes on to collect those digits.
            for (std::size_t k = i + 1; k < text.size() && text[k] != 'e' && text[k] != 'E'; ++k) {
                --exponent;
            }
        } else {
            digits += text[i];
        }
    }
    if (i < text.size()) {
        // Added to the count from the point and not assigned, so "2.5e+1" ends with an exponent of
        // -1 + 1 = 0.
        exponent += std::stol(text.substr(i + 1));
    }
    // Boost reads a leading 0 as octal.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // At least one digit is left to convert even for "000": the search then returns npos, and the
    // minimum keeps the last zero.
    const Q v = Q(Int(digits)) * power_of_ten(exponent);
    return negative ? Q(-v) : v;
}

Int floor_of(const Q& q)
{
    // Integer division truncates towards zero, which is one too high for a negative fraction: -5 /
    // 2 gives -2, and the check below lowers it to -3.
    Int n = boost::multiprecision::numerator(q) / boost::multiprecision::denominator(q);
    if (Q(n) > q) {
        n -= 1;
    }
    return n;
}

// An ungraded student keeps these defaults. The letter is an index into the rule's letters and
// stays 0 when the rule has none, so it means something only together with a rule that has
// letters.
struct Outcome {
    bool graded = false;
    bool passes = false;
    std::size_t letter = 0;
    std::string grade;
};

// Writes g to twelve significant digits, or to as many more as it takes for the text to lie on the
// same side of the marks as g. The loop ends because the marks come from decimal text: one equal
// to g is eventually shown exactly, and the others lie some distance away.
std::string grade_text(const Q& g, const std::vector<Q>& marks)
{
    // Zero has no leading digit, and the search for one below would not end.
    if (g == 0) {
        return "0";
    }
    const bool negative = g < 0;
    const Q x = negative ? Q(-g) : g;
    // Finds the power of ten of the leading digit, so that 10^lead <= x < 10^(lead + 1): 1 for
    // 66.6, -5 for 0.00001.
    std::int64_t lead = 0;
    while (x >= power_of_ten(lead + 1)) {
        ++lead;
    }
    while (x < power_of_ten(lead)) {
        --lead;
    }
    for (std::size_t p = 12;; ++p) {
        // Half-even to p digits.
        const Q scaled = x * power_of_ten(static_cast<std::int64_t>(p) - 1 - lead);
        Int n = floor_of(scaled);
        const Q rest = scaled - Q(n);
        if (rest > Q(1, 2) || (rest == Q(1, 2) && n % 2 != 0)) {
            n += 1;
        }
        const Q shown_size = Q(n) * power_of_ten(lead + 1 - static_cast<std::int64_t>(p));
        const Q shown = negative ? Q(-shown_size) : shown_size;
        bool same = true;
        for (const Q& mark : marks) {
            // Being exactly on a mark counts as reaching it, the same test that decides passing
            // and letters.
            same = same && ((shown >= mark) == (g >= mark));
        }
        if (same) {
            std::string digits = n.str();
            std::int64_t first = lead;
            if (digits.size() > p) {  // carried into a new digit
                // Rounding up a run of nines gives a power of ten with p + 1 digits. The digit
                // removed is a zero, and the leading digit moves up one place: 99.9999999999999
                // becomes a 1 with first at 2.
                digits.pop_back();
                ++first;
            }
            std::string out;
            append_general(out, negative, digits, first, p);
            return out;
        }
    }
}

// The grade before rounding, and whether a component is below its at least; false when a
// component has too few scores.
bool exact_grade(const Rule& rule, const std::vector<std::vector<Rule_score>>& scores, Q& g,
                 bool& below)
{
    // Both outputs are reset here, so a caller may pass in variables left from an earlier student.
    // After a false return g holds just a partial sum and is not to be used.
    g = 0;
    below = false;
    for (std::size_t c = 0; c != rule.components.size(); ++c) {
        const Rule_component& part = rule.components[c];
        // The raw score and maximum travel with the share through sorting and dropping, because a
        // summary by points has to add them up afterwards.
        struct Taken {
            Q share;
            Q score;
            Q maximum;
        };
        std::vector<Taken> taken;
        for (const Rule_score& s : scores[c]) {
            // A maximum given with the score wins over the component's out_of, and 100 stands in
            // when both are empty.
            const Q maximum =
                value(s.maximum.empty() ? (part.out_of.empty() ? "100" : part.out_of) : s.maximum);
            taken.push_back({value(s.score) * 100 / maximum, value(s.score), maximum});
        }
        // At least one score must remain after dropping, and enough for best when it is set. This
        // also keeps the erase calls below within the vector.
        if (taken.size() <= part.drop || taken.size() < part.drop + part.best || taken.empty()) {
            return false;
        }
        // Stability matters for equal shares: they keep the order of their cells, so the earlier
        // one is dropped first. Which one goes changes the result under points.
        std::stable_sort(taken.begin(), taken.end(),
                         [](const Taken& a, const Taken& b) { return a.share < b.share; });
        taken.erase(taken.begin(), taken.begin() + static_cast<std::int64_t>(part.drop));
        if (part.best != 0) {
            // Runs after the drop and keeps the tail of the ascending order, which holds the
            // highest shares.
            taken.erase(taken.begin(), taken.end() - static_cast<std::int64_t>(part.best));
        }
        Q v = 0;
        const std::size_t k = taken.size();
        switch (part.summary) {
            case Summary::mean:
                for (const Taken& t : taken) {
                    v += t.share;
                }
                v /= k;
                break;
            case Summary::median:
                // For an even count these are the two middle shares, at k / 2 - 1 and k / 2. They
                // are already sorted from the choice above.
                v = k % 2 != 0 ? taken[k / 2].share
                               : (taken[k / 2 - 1].share + taken[k / 2].share) / 2;
                break;
            case Summary::points: {
                Q s = 0;
                Q m = 0;
                for (const Taken& t : taken) {
                    s += t.score;
                    m += t.maximum;
                }
                // One division of the totals, so 8 of 10 with 30 of 40 is 38 of 50, or 76, where
                // the mean of the shares would be 77.5.
                v = s * 100 / m;
                break;
            }
            case Summary::lowest:
                v = taken.front().share;
                break;
            case Summary::highest:
                v = taken.back().share;
                break;
        }
        // Strictly below, so a share equal to at_least is enough. A miss is only noted, and the
        // component still adds its points to the grade.
        if (!part.at_least.empty() && v < value(part.at_least)) {
            below = true;
        }
        // Extra components need no case of their own, since their weight simply adds to the sum.
        g += value(part.weight) / 100 * v;
    }
    return true;
}

// Grades in a fixed order: the exact grade, then rounding if the rule asks for it, then the text,
// and last passing and the letter, which must see the rounded value.
Outcome grade(const Rule& rule, const std::vector<std::vector<Rule_score>>& scores)
{
    Outcome o;
    Q g = 0;
    bool below = false;
    if (!exact_grade(rule, scores, g, below)) {
        return o;
    }
    o.graded = true;
    if (rule.round != Round_mode::none) {
        const Q step = value(rule.round_step);
        const Q q = g / step;
        // Starting from the floor, each mode just decides whether to add one step, which is why
        // down needs no case.
        Int n = floor_of(q);
        const Q rest = q - Q(n);
        const Q half(1, 2);
        switch (rule.round) {
            case Round_mode::half_up:
                // On a tie n + 1 is farther from zero only when n is not negative: 79.5 has floor
                // 79 and goes to 80, while -2.5 has floor -3 and stays there.
                n += rest > half || (rest == half && n >= 0) ? 1 : 0;
                break;
            case Round_mode::half_even:
                // Comparing with != 0 also catches negative odd values, whose remainder is -1. For
                // -3.5 the floor -4 is even and stays.
                n += rest > half || (rest == half && n % 2 != 0) ? 1 : 0;
                break;
            case Round_mode::up:
                n += rest != 0 ? 1 : 0;
                break;
            default:
                break;
        }
        g = Q(n) * step;
        // Exactly, in fixed notation.
        Q size = g < 0 ? Q(-g) : g;
        Int whole = floor_of(size);
        // The sign comes from the rounded value, so -0.4 rounded to 0 prints as "0".
        std::string text = (g < 0 ? "-" : "") + whole.str();
        Q fraction = size - Q(whole);
        if (fraction != 0) {
            text += '.';
            // Peels off one decimal digit per turn. It ends because a whole multiple of a step
            // written in decimal has a finite number of places.
            while (fraction != 0) {
                fraction *= 10;
                const Int digit = floor_of(fraction);
                text += digit.str();
                fraction -= Q(digit);
            }
        }
        o.grade = text;
    } else {
        // An unrounded grade may need more digits to be told from the pass mark or from a cut-off,
        // so all of them are marks. A rounded grade skips this, being printed exactly above.
        std::vector<Q> marks{value(rule.pass)};
        for (const Letter_grade& l : rule.letters) {
            marks.push_back(value(l.cut_off));
        }
        o.grade = grade_text(g, marks);
    }
    // The grade compared here is the rounded one, but below was settled on unrounded shares, so
    // rounding cannot rescue a component under its floor.
    o.passes = g >= value(rule.pass) && !below;
    // Starts from the last letter, which a grade under all the cut-offs keeps, such as -5 with an
    // F from 0. The loop then stops at the first cut-off reached.
    o.letter = rule.letters.empty() ? 0 : rule.letters.size() - 1;
    for (std::size_t i = 0; i != rule.letters.size(); ++i) {
        if (g >= value(rule.letters[i].cut_off)) {
            o.letter = i;
            break;
        }
    }
    return o;
}

}  // namespace plain

// Decimal text of x to the given number of places after the point, truncated.
std::string decimal_text(const plain::Q& x, int places)
{
    const bool negative = x < 0;
    const plain::Q size = negative ? plain::Q(-x) : x;
    const plain::Int scaled = plain::floor_of(size * plain::power_of_ten(places));
    std::string digits = scaled.str();
    // Pads with zeros so that a digit stands before the point: 0.05 to two places is scaled to
    // "5", padded to "005" and written "0.05".
    if (digits.size() <= static_cast<std::size_t>(places)) {
        digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
    return (negative ? "-" : "") + digits;
}

// A fraction in lowest terms has a finite decimal form exactly when its denominator has no prime
// factor but 2 and 5, so 1 / 40 does and 1 / 3 does not.
bool terminates(const plain::Q& q)
{
    plain::Int d = boost::multiprecision::denominator(q);
    for (const int p : {2, 5}) {
        while (d % p == 0) {
            d /= p;
        }
    }
    return d == 1;
}

TEST(RuleJudge, AgreesWithAPlainExactGraderNearTheMarks)
{
    // The fixed seed makes the run repeatable, so the round and student numbers in a failure lead
    // back to the same case.
    std::mt19937 rng(20260518);
    const auto pick = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const char* const maxima[] = {"7", "9", "11"};
    const Summary summaries[] = {Summary::mean, Summary::median, Summary::points, Summary::lowest,
                                 Summary::highest};
    const Round_mode modes[] = {Round_mode::half_up, Round_mode::half_even, Round_mode::up,
                                Round_mode::down};
    const char* const steps[] = {"1", "0.5", "0.1", "0.25"};
    Rule_scratch scratch;  // one for every student, as a worker thread keeps it
    Rule_cells cells;
    std::string grade;
    std::size_t students = 0;
    for (int round = 0; round != 80; ++round) {
        // Three series of three scores out of 7, 9 or 11, and a final out of 100 whose score
        // aims the grade at a mark.
        Rule r;
        // These add up to 100. The 40 of the final is used again as a plain number when its score
        // is worked out below.
        const char* const weights[] = {"20", "15", "25", "40"};
        for (std::size_t c = 0; c != 3; ++c) {
            Rule_component p = part("s" + std::to_string(c), weights[c],
                                    c == 0 ? Summary::mean : summaries[pick(5)]);
            p.out_of = maxima[pick(3)];
            p.drop = pick(4) == 0 ? 1 : 0;
            if (pick(6) == 0) {
                p.at_least = "50";
            }
            r.components.push_back(p);
        }
        r.components.push_back(part("final", weights[3]));
        std::vector<std::string> marks = {"60"};
        if (round % 2 == 0) {
            r.letters = kLetters;
            // The 60 serves both as the pass mark and as the cut-off of D.
            marks = {"60", "90", "80", "70"};
        }
        if (round % 3 == 1) {
            r.round = modes[pick(4)];
            r.round_step = steps[pick(4)];
            // The points where the rounding changes: half steps, or whole ones.
            const plain::Q step = plain::value(r.round_step);
            const bool halves = r.round == Round_mode::half_up || r.round == Round_mode::half_even;
            marks.clear();
            // Takes five neighbouring switching points around 60. With half_up and a step of 1
            // they are 58.5, 59.5, 60.5, 61.5 and 62.5. Four places hold them exactly, since the
            // smallest half step is 0.125.
            for (int k = -2; k != 3; ++k) {
                const plain::Q at = plain::Q(60) + step * k + (halves ? step / 2 : plain::Q(0));
                marks.push_back(decimal_text(at, 4));
            }
        }
        // Compiled once per rule and shared by its fifty students, so judging one must not disturb
        // the next.
        const Compiled_rule compiled = compile_rule(r);
        for (int s = 0; s != 50; ++s, ++students) {
            std::vector<std::vector<Rule_score>> scores(4);
            // Shares of whole percents keep the grade a terminating decimal, which a final's
            // score can then put exactly on a mark.
            const bool whole_percents = pick(2) == 0;
            for (std::size_t c = 0; c != 3; ++c) {
                const int most = std::stoi(r.components[c].out_of);
                for (int k = 0; k != 3; ++k) {
                    // Either way the score is a whole number of hundredths, so two places write it
                    // exactly. For a maximum of 7 and 43 percent it is 3.01.
                    const plain::Q score =
                        whole_percents
                            ? plain::Q(most * static_cast<int>(pick(101)), 100)
                            : plain::Q(
                                  static_cast<int>(pick(static_cast<std::size_t>(most) * 100 + 1)),
                                  100);
                    scores[c].push_back(Rule_score{decimal_text(score, 2), ""});
                }
            }
            // A final of 0 contributes nothing, so exact_grade returns what the three series give
            // on their own. At most one of three scores is dropped, so they are enough to be
            // graded.
            scores[3] = {{"0", ""}};
            plain::Q rest = 0;
            bool below = false;
            ASSERT_TRUE(plain::exact_grade(r, scores, rest, below));
            // Exactly on the mark, or off it by a power of ten either way, or the needed score
            // cut short after some digits.
            plain::Q aim = plain::value(marks[pick(marks.size())]);
            if (pick(3) == 0) {
                const plain::Q off = plain::power_of_ten(-static_cast<std::int64_t>(1 + pick(20)));
                aim += pick(2) == 0 ? off : plain::Q(-off);
            }
            // Solves rest + 0.4 * final = aim for the final: with rest 36 and aim 60 it is 60. The
            // result may be negative or above 100, which the graders accept.
            const plain::Q needed = (aim - rest) * 100 / 40;
            // A terminating score usually gets 40 places, to put the grade on the aim. Otherwise
            // it is truncated to between 3 and 27 places, which leaves the grade a little off at
            // varied distances.
            const int places =
                terminates(needed) && pick(4) != 0 ? 40 : 3 + static_cast<int>(pick(25));
            scores[3] = {{decimal_text(needed, places), ""}};

            cells.components.resize(4);
            for (std::size_t c = 0; c != 4; ++c) {
                cells.components[c].clear();
                const std::string& out_of = r.components[c].out_of;
                // Views either the literal or the rule's own string, both of which outlive the
                // judging of this student.
                const std::string_view maximum = out_of.empty() ? std::string_view("100") : out_of;
                for (const Rule_score& score : scores[c]) {
                    double value = 0;
                    double most = 0;
                    // A cell carries the double next to the text it was read from, so the judge
                    // can go back to the exact digits where the double is too coarse. Texts with
                    // up to 40 places have to parse here.
                    ASSERT_EQ(parse_score(score.score.data(),
                                          score.score.data() + score.score.size(), value),
                              Number_parse::ok);
                    ASSERT_EQ(parse_score(maximum.data(), maximum.data() + maximum.size(), most),
                              Number_parse::ok);
                    cells.components[c].push_back(Rule_cell{value, score.score, most, maximum});
                }
            }
            // The string is reused between students, so it is emptied first and the comparison
            // below sees this student's text alone.
            grade.clear();
            const Rule_judgement j = judge_by_rule(compiled, cells, scratch, grade);
            const plain::Outcome expected = plain::grade(r, scores);
            // A disagreement here ends the test, since the other fields mean little without a
            // grade. The checks after it let the run go on and list further mismatches.
            ASSERT_EQ(j.graded, expected.graded);
            EXPECT_EQ(j.passes, expected.passes) << "round " << round << " student " << s;
            EXPECT_EQ(j.letter, expected.letter) << "round " << round << " student " << s;
            EXPECT_EQ(grade, expected.grade)
                << "round " << round << " student " << s << " final " << scores[3][0].score;
        }
    }
    // Eighty rounds of fifty students, confirming that the loops ran in full.
    EXPECT_EQ(students, 4000U);
}

}  // namespace
