// parse: a course's rule read from the lines a teacher writes, and written back in the one
// form it reads.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "fails_bench/class_limits.h"
#include "fails_bench/rule.h"
#include "text/ascii_case.h"
#include "text/line_frame.h"
#include "text/utf8.h"

namespace fails_bench {

namespace {

// A rule is a few lines: these bounds keep the cost of reading one, and of grading by one
// (which works on every component for every student), small whatever file is given.
constexpr std::size_t kMaxRuleBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxComponents = 10000;
// A letter is printed in a column of the report.
constexpr std::size_t kMaxLetterBytes = 20;

// The position of a word here is the numeric value of its Summary: read_option casts the index to
// the enum and component_text indexes by the enum. Reordering this list without reordering Summary
// would silently swap meanings.
constexpr std::string_view kSummaryWords[] = {"mean", "median", "points", "lowest", "highest"};
// Indexed by Round_mode in the same way. The blank first entry holds a place and is no word a
// teacher can write: read_round starts its search after it, and rule_text looks up a word only
// when the mode is not none.
constexpr std::string_view kRoundWords[] = {"", "half-up", "half-even", "up", "down"};
// The settings that are not components, each as a teacher would write it.
constexpr std::string_view kSettingExamples[] = {
    "pass = 60", "letters = A 90, B 80, C 70, D 60, F 0", "round = 1 half-up", "empty = zero"};

// Faults collected one per refused line, bounded in memory: past the cap they are counted and
// their text is dropped. shown.size() + more is the number of lines refused.
struct Fault_count {
    std::vector<Class_file_error> shown;  // the first kMaxReportedErrors
    std::size_t more = 0;
};

// Lines are read in order, so what is kept is the faults of the earliest lines. parse_rule needs
// the count in more to say how many it leaves out.
void note(Fault_count& faults, Class_file_error e)
{
    if (faults.shown.size() < kMaxReportedErrors) {
        faults.shown.push_back(std::move(e));
    } else {
        ++faults.more;
    }
}

// What has been read so far, and where each setting was given, for the faults of the whole.
struct Reading {
    // Filled line by line; a line that is refused part way leaves no component and no setting
    // behind, though its name or its given-on line stays recorded.
    Rule rule;
    Fault_count faults;
    // For this and the other three *_line fields, 0 means not given yet, which works because lines
    // are counted from 1. check_once sets them before the value is read, so a setting that was
    // refused still counts as given.
    std::size_t pass_line = 0;
    std::string pass_text;  // empty unless read, for it cannot be told from letters yet
    std::size_t letters_line = 0;
    // Differs from letters_line != 0 when the letters line was refused. parse_rule then cannot
    // tell whether pass names one of its letters, and stays silent about it.
    bool letters_read = false;
    std::size_t round_line = 0;
    std::size_t empty_line = 0;
    // Entered before the weight and options are read, so a second line with the same name is
    // refused even when the first one was faulty.
    std::unordered_map<std::string, std::size_t> names;  // lower case, to the line given
    // Counts new, well-formed names, including those whose weight or options are then refused, so
    // it can exceed rule.components.size().
    std::size_t components_seen = 0;
    // A line that may have meant a component could not be read: the weights' sum, and
    // whether there is a component at all, say nothing then.
    bool component_unread = false;
};

// Ends the reading of the current line: the exception is caught in parse_rule's loop, which notes
// it and goes on to the next line. A line therefore reports its first fault and no other. Being
// noreturn, it lets read_option end without a return value.
[[noreturn]] void refuse(std::size_t line, std::string_view field, const std::string& what)
{
    throw Class_file_error(line, std::string(field), what);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// [-]digits[.digits], with no exponent: the grading takes each number's exact decimal from
// its text, and this is the form a teacher types.
bool is_decimal(std::string_view text)
{
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    // Without a point, find gives npos and substr(0, npos) is the whole text. The "x" given to
    // fraction below is a placeholder that the final test does not look at.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view("x") : text.substr(point + 1);
    // An empty part fails, which refuses "5.", ".5" and a lone "-". A second point fails as well,
    // since it lands in the fraction and is not a digit: "1.2.3" splits into "1" and "2.3".
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), is_digit);
    };
    return digits(whole) && (point == std::string_view::npos || digits(fraction));
}

// For a decimal: whether its value is 0, whatever its sign.
bool is_zero(std::string_view decimal)
{
    // Holds only for text that passed is_decimal; on other input a lone "-" or an empty string
    // would count as zero.
    return std::all_of(decimal.begin(), decimal.end(),
                       [](char c) { return c == '0' || c == '-' || c == '.'; });
}

bool is_negative(std::string_view decimal)
{
    // "-0" and "-0.00" are not negative, so they pass the checks for values below 0 and compare
    // equal to "0". The text must not be empty, for front() is read.
    return decimal.front() == '-' && !is_zero(decimal);
}

// The sign of |a| - |b|, for two decimals, worked on their digits.
int compare_magnitudes(std::string_view a, std::string_view b)
{
    // Gives the digits before the point without leading zeros, but with at least one digit kept,
    // and the digits after it. "-007.50" becomes "7" and "50"; "0.5" becomes "0" and "5".
    const auto split = [](std::string_view d) {
        if (d.front() == '-') {
            d.remove_prefix(1);
        }
        const std::size_t point = d.find('.');
        std::string_view whole = d.substr(0, point);
        while (whole.size() > 1 && whole.front() == '0') {
            whole.remove_prefix(1);
        }
        return std::pair(
            whole, point == std::string_view::npos ? std::string_view() : d.substr(point + 1));
    };
    const auto [a_whole, a_fraction] = split(a);
    const auto [b_whole, b_fraction] = split(b);
    // With leading zeros gone, more whole digits means a larger number, so "10" beats "9.5". At
    // equal length the order of the characters is the order of the values, which is why the
    // lengths must be compared first.
    if (a_whole.size() != b_whole.size()) {
        return a_whole.size() < b_whole.size() ? -1 : 1;
    }
    if (const int c = a_whole.compare(b_whole); c != 0) {
        return c < 0 ? -1 : 1;
    }
    // The shorter fraction is read as if padded with zeros: "60.5" against "60.50" compares '5'
    // with '5', then '0' with '0', and comes out equal.
    for (std::size_t i = 0; i < std::max(a_fraction.size(), b_fraction.size()); ++i) {
        const char x = i < a_fraction.size() ? a_fraction[i] : '0';
        const char y = i < b_fraction.size() ? b_fraction[i] : '0';
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// The sign of a - b.
int compare_decimals(std::string_view a, std::string_view b)
{
    const bool a_negative = is_negative(a);
    // Different signs decide at once. With equal signs the magnitudes do, turned round for
    // negatives: for -5 and -3 the magnitudes give 1, so the result is -1.
    if (a_negative != is_negative(b)) {
        return a_negative ? -1 : 1;
    }
    const int c = compare_magnitudes(a, b);
    // Both are negative here when a is, so the larger magnitude is the smaller number.
    return a_negative ? -c : c;
}

// The exact sum of the weights of the components that are not extra, as a decimal without
// leading or trailing zeros: added digit by digit, so that 33.33 three times is 99.99 and
// never a double's 100.
std::string weight_sum(const std::vector<Rule_component>& components)
{
    // The first pass finds the widest whole part and the widest fraction, so that digits of equal
    // place line up in one array. Extra components are measured too, which can only make the array
    // wider.
    std::size_t fraction = 0;
    std::size_t whole = 1;
    for (const Rule_component& c : components) {
        // When there is no point, find gives npos and min turns it into the size: the whole text
        // is then the whole part and the fraction's length comes out as 0.
        const std::size_t point = std::min(c.weight.find('.'), c.weight.size());
        whole = std::max(whole, point);
        fraction = std::max(fraction, c.weight.size() - std::min(point + 1, c.weight.size()));
    }
    // Room for the carries of as many terms as a size_t counts.
    std::vector<unsigned char> digits(fraction + whole + 20, 0);  // lowest first
    // Between calls every place holds 0 to 9. Adding a digit gives at most 18, so one subtraction
    // of 10 and a carry of 1 suffice at each place; the loop follows the carry upward for as long
    // as it turns a 9 into a 10.
    const auto add_at = [&digits](std::size_t at, unsigned char d) {
        digits[at] = static_cast<unsigned char>(digits[at] + d);
        while (digits[at] >= 10) {
            digits[at] = static_cast<unsigned char>(digits[at] - 10);
            ++digits[++at];
        }
    };
    for (const Rule_component& c : components) {
        // Skipping zeros is more than a saving: "-0" is accepted as a weight, and its '-' must not
        // reach the digit arithmetic below. Weights that get past this test hold digits and at
        // most one point.
        if (c.extra || is_zero(c.weight)) {
            continue;
        }
        // digits[fraction] is the units place, with tenths just below it and tens just above. With
        // fraction = 2, "12.5" has point = 2, so its 1 goes to index 3, its 2 to index 2 and its 5
        // to index 1.
        const std::size_t point = std::min(c.weight.find('.'), c.weight.size());
        for (std::size_t i = 0; i < point; ++i) {
            add_at(fraction + point - 1 - i, static_cast<unsigned char>(c.weight[i] - '0'));
        }
        for (std::size_t i = point + 1; i < c.weight.size(); ++i) {
            add_at(fraction - (i - point), static_cast<unsigned char>(c.weight[i] - '0'));
        }
    }
    std::size_t top = digits.size() - 1;
    // Stops at the units place, so a sum of nothing still prints as "0" and not as an empty
    // string.
    while (top > fraction && digits[top] == 0) {
        --top;
    }
    std::size_t bottom = 0;
    // Drops trailing zeros of the fraction only: 100.00 becomes "100", the very text parse_rule
    // compares with, while the zeros of the whole part stay.
    while (bottom < fraction && digits[bottom] == 0) {
        ++bottom;
    }
    std::string text;
    // Testing i-- > fraction lets i serve as an index from top down to fraction without an
    // unsigned value passing below zero; the loop over the fraction does the same down to bottom.
    for (std::size_t i = top + 1; i-- > fraction;) {
        text += static_cast<char>('0' + digits[i]);
    }
    if (bottom < fraction) {
        text += '.';
        for (std::size_t i = fraction; i-- > bottom;) {
            text += static_cast<char>('0' + digits[i]);
        }
    }
    return text;
}

// The words of a value, split at blanks.
std::vector<std::string_view> words_of(std::string_view text)
{
    // The words are views into text, which must outlive them. No word is ever empty, so callers
    // may read the front or back of one without a test; text that is empty or all blanks gives no
    // words.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        // False just after trailing blanks, when the first inner loop has run to the end of the
        // text.
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Refuses a line at the first byte a rule may not hold: a control character, which a message
// quoting the line would carry to a terminal, or bytes that are not UTF-8.
void check_bytes(std::string_view text, std::size_t line)
{
    const char* const last = text.data() + text.size();
    for (const char* p = text.data(); p != last;) {
        // char may be signed, and bytes from 0x80 up would then be negative and pass the test for
        // ASCII; the cast keeps the ranges below right.
        const auto c = static_cast<unsigned char>(*p);
        // Counted in bytes from 1, for the message.
        const auto at = static_cast<std::size_t>(p - text.data()) + 1;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                refuse(line, text,
                       "the line " + fails_bench::quoted(text) + " holds a control character (" +
                           printable(std::string_view(p, 1)) + ", byte " + std::to_string(at) +
                           ")");
            }
            ++p;
            continue;
        }
        // A byte from 0x80 up must begin a whole sequence that ends before last. Because this is
        // checked first, the test for C1 controls below can read p[1] without running past the
        // text.
        const Utf8_sequence s = utf8_sequence(p, last);
        if (s.kind != Utf8_kind::whole) {
            refuse(line, text,
                   "the line " + fails_bench::quoted(text) + " is not UTF-8 text (" +
                       printable(std::string_view(p, 1)) + ", byte " + std::to_string(at) + ")");
        }
        // U+0080 to U+009F: the C1 controls, which some terminals obey.
        if (c == 0xC2 && static_cast<unsigned char>(p[1]) < 0xA0) {
            refuse(line, text,
                   "the line " + fails_bench::quoted(text) + " holds a control character (" +
                       printable(std::string_view(p, 2)) + ", byte " + std::to_string(at) + ")");
        }
        // Steps over the whole sequence, so that its later bytes are not judged as if each began a
        // character.
        p += s.size;
    }
}

// The first character must be a letter, so a name cannot look like a number or an option's value.
// Letters and digits are ASCII only, which lowered then folds into one key for finding duplicates.
bool is_name(std::string_view word)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !word.empty() && letter(word.front()) &&
           std::all_of(word.begin(), word.end(), [&letter](char c) {
               return letter(c) || is_digit(c) || c == '_' || c == '-';
           });
}

// A count of scores: a whole number from 1.
std::size_t read_count(std::string_view option, std::string_view word, std::size_t line)
{
    const std::string said = std::string(option) + " " + fails_bench::quoted(word);
    if (!std::all_of(word.begin(), word.end(), is_digit)) {
        refuse(line, word, said + " is not a whole number of scores");
    }
    std::size_t n = 0;
    for (const char c : word) {
        const auto d = static_cast<std::size_t>(c - '0');
        // Tested before multiplying, for a size_t that overflows wraps round without notice. n *
        // 10 + d fits exactly when n <= (max - d) / 10.
        if (n > (static_cast<std::size_t>(-1) - d) / 10) {
            refuse(line, word, said + " is too large");
        }
        n = n * 10 + d;
    }
    // Refusing 0 lets component_text take a drop or best of 0 to mean that the option was not
    // given.
    if (n == 0) {
        refuse(line, word, said + " is not a whole number from 1");
    }
    return n;
}

// The weight W% that a component's words start with, into c; returns how many words it took.
std::size_t read_weight(Rule_component& c, const std::vector<std::string_view>& words,
                        std::size_t line)
{
    // words must hold at least one word; read_component has refused an empty value before the
    // call.
    const std::string said =
        "the weight " + fails_bench::quoted(words[0]) + " of " + fails_bench::quoted(c.name);
    std::string_view weight = words[0];
    std::size_t taken = 1;
    // The sign may touch the number or stand apart: "20%" takes one word, "20 %" takes two. A bare
    // "20" gets its own message, and anything else, such as "abc", falls through to the test
    // below.
    if (!weight.empty() && weight.back() == '%') {
        weight.remove_suffix(1);
    } else if (words.size() > 1 && words[1] == "%") {
        taken = 2;
    } else if (is_decimal(weight)) {
        refuse(line, weight, said + " needs a '%' after it: a weight is a percentage");
    }
    if (!is_decimal(weight)) {
        refuse(line, words[0], said + " is not a percentage such as 20% or 12.5%");
    }
    if (is_negative(weight)) {
        refuse(line, words[0], said + " is below 0");
    }
    // Stored without the '%' and otherwise as typed, so that weight_sum adds the teacher's own
    // digits and component_text writes them back.
    c.weight = std::string(weight);
    return taken;
}

// The options of a component read so far: each may be given once.
struct Options_given {
    // Kept apart from the component, whose fields alone do not tell a summary that was typed from
    // one that was never given.
    bool summary = false;
    bool drop = false;
    bool best = false;
    bool out_of = false;
    bool at_least = false;
    bool extra = false;
};

// given refers to the flag in Options_given for this option. The first use sets it and a second
// one refuses the whole line.
void once(bool& given, std::string_view word, std::size_t line)
{
    if (given) {
        refuse(line, word, fails_bench::quoted(word) + " is given twice");
    }
    given = true;
}

// The value of "out of M" or "at least X", whose first word is words[i] and second must be
// second.
std::string_view two_word_operand(const std::vector<std::string_view>& words, std::size_t i,
                                  std::string_view option, std::string_view what,
                                  std::string_view example, std::size_t line)
{
    // The part of option after its blank: "of" from "out of", "least" from "at least".
    const std::string_view second = option.substr(option.find(' ') + 1);
    if (i + 2 >= words.size() || !equals_ignoring_case(words[i + 1], second)) {
        // Separates a line that ends too early ("out", "out of") from one with a wrong second word
        // ("out 10"). The second message quotes words[i + 1], which exists there, since a missing
        // word counts as cut short.
        const bool cut_short =
            i + 1 >= words.size() ||
            (i + 2 >= words.size() && equals_ignoring_case(words[i + 1], second));
        // Falls back to the last word when nothing follows words[i], which keeps the index in
        // range.
        const std::string_view at = words[std::min(i + 1, words.size() - 1)];
        refuse(line, at,
               cut_short ? fails_bench::quoted(option) + " needs " + std::string(what) +
                               " after it, as in " + fails_bench::quoted(example)
                         : fails_bench::quoted(words[i]) + " is followed by " +
                               fails_bench::quoted(words[i + 1]) + ": write " +
                               fails_bench::quoted(option) + " and " + std::string(what) +
                               ", as in " + fails_bench::quoted(example));
    }
    return words[i + 2];
}

// Reads the option that starts at words[i] into c; returns the index of its last word.
std::size_t read_option(Rule_component& c, Options_given& given,
                        const std::vector<std::string_view>& words, std::size_t i, std::size_t line)
{
    // Options are matched whatever their case, while messages quote words[i] as the teacher typed
    // it.
    const std::string word = lowered(words[i]);
    const auto* const summary =
        std::find(std::begin(kSummaryWords), std::end(kSummaryWords), std::string_view(word));
    if (summary != std::end(kSummaryWords)) {
        // Tested here and not through once, because two different words clash as well: "mean
        // median" is refused just as "mean mean" is.
        if (given.summary) {
            refuse(line, words[i],
                   "the summary " + fails_bench::quoted(words[i]) +
                       " follows another: give one of mean, median, points, lowest, highest");
        }
        given.summary = true;
        c.summary = static_cast<Summary>(summary - std::begin(kSummaryWords));
        c.series = true;
        return i;
    }
    if (word == "drop" || word == "best") {
        once(word == "drop" ? given.drop : given.best, words[i], line);
        if (i + 1 >= words.size()) {
            refuse(line, words[i],
                   fails_bench::quoted(words[i]) + " needs a number of scores after it, as in " +
                       fails_bench::quoted(word + " 1"));
        }
        (word == "drop" ? c.drop : c.best) = read_count(word, words[i + 1], line);
        // drop and best make the component a series even when no summary word is given; the
        // summary then stays as Rule_component sets it.
        c.series = true;
        return i + 1;
    }
    if (word == "out") {
        once(given.out_of, words[i], line);
        const std::string_view m =
            two_word_operand(words, i, "out of", "a maximum", "out of 10", line);
        // "0", "0.0" and "-0" are refused along with negatives, since a score is measured against
        // this maximum and Rule_cell requires it to be above 0.
        if (!is_decimal(m) || is_negative(m) || is_zero(m)) {
            refuse(line, m, "'out of' " + fails_bench::quoted(m) + " is not a maximum above 0");
        }
        c.out_of = std::string(m);
        return i + 2;
    }
    if (word == "at") {
        once(given.at_least, words[i], line);
        const std::string_view x =
            two_word_operand(words, i, "at least", "a grade", "at least 40", line);
        // Unlike a maximum, this may be zero or negative; only its form is checked.
        if (!is_decimal(x)) {
            refuse(line, x, "'at least' " + fails_bench::quoted(x) + " is not a number");
        }
        c.at_least = std::string(x);
        return i + 2;
    }
    if (word == "extra") {
        once(given.extra, words[i], line);
        c.extra = true;
        return i;
    }
    refuse(line, words[i],
           fails_bench::quoted(words[i]) +
               " is not an option of a component: mean, median, points, lowest, highest, drop N, "
               "best N, out of M, at least X or extra");
}

// What follows "NAME =": W% and the options.
Rule_component read_component(std::string_view name, std::string_view value, std::size_t line)
{
    Rule_component c;
    c.name = std::string(name);
    c.line = line;
    const std::vector<std::string_view> words = words_of(value);
    if (words.empty()) {
        refuse(line, value,
               "the component " + fails_bench::quoted(name) +
                   " has no weight: write its percentage, as in " +
                   fails_bench::quoted(std::string(name) + " = 20%"));
    }
    Options_given given;
    // read_weight returns the index of the first option and read_option that of an option's last
    // word, so ++i lands on the next option. In "20 % drop 1 out of 10" i starts at 2, read_option
    // returns 3, i becomes 4, read_option returns 6, and the loop ends at 7.
    for (std::size_t i = read_weight(c, words, line); i < words.size(); ++i) {
        i = read_option(c, given, words, i, line);
    }
    return c;
}

void read_letters(Reading& r, std::string_view value, std::size_t line)
{
    // Built up apart from r and moved in only after the last check, so a refused line leaves the
    // rule with no letters rather than half a list.
    std::vector<Letter_grade> letters;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    // <= and not <, so that a comma at the end gives one more, empty entry, which is refused.
    // After the last entry comma equals value.size(), start becomes one more than that, and the
    // loop ends.
    while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view item = trim_blanks(value.substr(start, comma - start));
        start = comma + 1;
        const std::vector<std::string_view> words = words_of(item);
        if (words.empty()) {
            refuse(line, value,
                   letters.empty() && comma == value.size()
                       ? "letters names no letter: write each with its cut-off, as in "
                         "'letters = A 90, B 80, C 70, D 60, F 0'"
                       : "letters holds an empty entry between two commas");
        }
        if (words.size() != 2) {
            refuse(line, item,
                   fails_bench::quoted(item) + " is not a letter and its cut-off, such as 'A 93'");
        }
        const std::string_view letter = words[0];
        const std::string_view cut_off = words[1];
        if (letter.size() > kMaxLetterBytes) {
            refuse(line, letter,
                   "the letter " + fails_bench::quoted(letter) + " is longer than " +
                       std::to_string(kMaxLetterBytes) + " bytes");
        }
        // Correct whether char is signed or not: a byte above 0x7F is either negative and fails
        // the first test, or large and fails the second.
        if (!std::all_of(letter.begin(), letter.end(),
                         [](char c) { return c > ' ' && c < 0x7F; })) {
            refuse(line, letter,
                   "the letter " + fails_bench::quoted(letter) +
                       " holds a character other than printable ASCII");
        }
        if (!is_decimal(cut_off)) {
            refuse(line, cut_off,
                   "the cut-off " + fails_bench::quoted(cut_off) + " of " +
                       fails_bench::quoted(letter) + " is not a number");
        }
        // Letters that differ only in case count as the same, which parse_rule relies on when it
        // matches pass to a letter without regard to case.
        if (!seen.insert(lowered(letter)).second) {
            refuse(line, letter, "the letter " + fails_bench::quoted(letter) + " is given twice");
        }
        // Each cut-off must be strictly below the one before, compared as decimals: "A 90, B 90.0"
        // is refused. Comparing neighbours is enough to order the whole list.
        if (!letters.empty() && compare_decimals(cut_off, letters.back().cut_off) >= 0) {
            refuse(line, item,
                   "the cut-off of " + fails_bench::quoted(letter) + ", " + std::string(cut_off) +
                       ", is not below that of " + fails_bench::quoted(letters.back().letter) +
                       ", " + letters.back().cut_off + ": cut-offs go down as written");
        }
        letters.push_back({std::string(letter), std::string(cut_off)});
    }
    // Cut-offs fall strictly, so the last is the lowest and this one test covers them all. A last
    // cut-off below 0 is accepted. letters cannot be empty here, because an empty entry is refused
    // above.
    if (compare_decimals(letters.back().cut_off, "0") > 0) {
        refuse(line, letters.back().cut_off,
               "the last cut-off, " +
                   fails_bench::quoted(letters.back().letter + " " + letters.back().cut_off) +
                   ", is above 0, so a grade below it would have no letter: end with a letter "
                   "from 0");
    }
    r.rule.letters = std::move(letters);
    r.letters_read = true;
}

void read_round(Reading& r, std::string_view value, std::size_t line)
{
    const std::vector<std::string_view> words = words_of(value);
    if (words.size() != 2) {
        refuse(line, value,
               "round takes a step and a mode, as in 'round = 0.5 half-up', not " +
                   fails_bench::quoted(value));
    }
    if (!is_decimal(words[0]) || is_negative(words[0]) || is_zero(words[0])) {
        refuse(line, words[0],
               "the step " + fails_bench::quoted(words[0]) + " is not a number above 0");
    }
    // The search starts after the blank entry, but the index below is taken from the start of the
    // list, so that "half-up" gives 1 and agrees with rule_text.
    const auto* const mode =
        std::find(std::begin(kRoundWords) + 1, std::end(kRoundWords), lowered(words[1]));
    if (mode == std::end(kRoundWords)) {
        refuse(line, words[1],
               fails_bench::quoted(words[1]) +
                   " is not a way to round: half-up, half-even, up or down");
    }
    // Stored as typed; the mode is set only after both words have passed, so a refused line leaves
    // rounding as it was.
    r.rule.round_step = std::string(words[0]);
    r.rule.round = static_cast<Round_mode>(mode - std::begin(kRoundWords));
}

void read_empty(Reading& r, std::string_view value, std::size_t line)
{
    const std::string word = lowered(value);
    if (word == "error" || word == "zero" || word == "skip") {
        // Records that the line was present, apart from its value, so that rule_text writes the
        // setting back only if the teacher gave it.
        r.rule.empty_given = true;
        r.rule.empty = word == "error"  ? Missing_marks::error
                       : word == "zero" ? Missing_marks::zero
                                        : Missing_marks::skip;
        return;
    }
    refuse(line, value,
           "empty takes error, zero or skip (what an empty cell is), not " +
               fails_bench::quoted(value));
}

void read_pass(Reading& r, std::string_view value, std::size_t line)
{
    // Checks only that there is a single word. Whether it is a letter or a number is settled in
    // parse_rule after the last line, since the letters line may come later.
    if (words_of(value).size() != 1) {
        refuse(line, value,
               "pass takes one grade, such as 60, or a letter of the letters line, not " +
                   fails_bench::quoted(value));
    }
    r.pass_text = std::string(value);
}

// A setting given on an earlier line as well: the first holds, and this line is refused.
void check_once(std::size_t& given_at, std::string_view keyword, std::string_view value,
                std::size_t line)
{
    if (given_at != 0) {
        refuse(line, value,
               std::string(keyword) + " is given twice: first on line " + std::to_string(given_at));
    }
    // Set before the caller reads the value: when the first line is itself refused, a second one
    // is still reported as a repeat.
    given_at = line;
}

void read_line(Reading& r, std::string_view text, std::size_t line)
{
    // Until the line shows it is a setting, it may have meant a component.
    r.component_unread = true;
    // Runs before the comment is cut off, so a control character after '#' is refused too, and the
    // later messages can quote the line.
    check_bytes(text, line);
    // A '#' starts a comment wherever it stands, so no name or value can contain one. Lines left
    // blank are skipped.
    const std::string_view setting = trim_blanks(text.substr(0, text.find('#')));
    if (setting.empty()) {
        return;
    }
    // The first '=' divides the line; any later one belongs to the value.
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos) {
        refuse(line, setting,
               fails_bench::quoted(setting) +
                   " has no '=': write NAME = W% for a component, or pass, " +
                   "letters, round or empty = its value");
    }
    const std::string_view key = trim_blanks(setting.substr(0, equals));
    const std::string_view value = trim_blanks(setting.substr(equals + 1));
    const std::string word = lowered(key);
    // Compares the key with the first word of each example, so the list of examples also serves as
    // the list of setting names. A setting added here needs a branch below, or its line would be
    // read as a component.
    const auto* const example =
        std::find_if(std::begin(kSettingExamples), std::end(kSettingExamples),
                     [&word](std::string_view e) { return e.substr(0, e.find(' ')) == word; });
    if (example != std::end(kSettingExamples)) {
        // From here a fault says nothing about components, and the check of the weights can still
        // run. A misspelt setting such as "pas = 60" does not get here, so it counts as a
        // component that could not be read.
        r.component_unread = false;
        if (value.empty()) {
            refuse(line, value,
                   std::string(key) + " has no value: write it as in " +
                       fails_bench::quoted(*example));
        }
    }
    if (word == "pass") {
        check_once(r.pass_line, key, value, line);
        read_pass(r, value, line);
    } else if (word == "letters") {
        check_once(r.letters_line, key, value, line);
        read_letters(r, value, line);
    } else if (word == "round") {
        check_once(r.round_line, key, value, line);
        read_round(r, value, line);
    } else if (word == "empty") {
        check_once(r.empty_line, key, value, line);
        read_empty(r, value, line);
    } else {
        if (key.empty()) {
            refuse(line, setting, fails_bench::quoted(setting) + " has no name before '='");
        }
        if (!is_name(key)) {
            refuse(line, key,
                   "the component name " + fails_bench::quoted(key) +
                       " is not one word of letters, digits, '_' and '-' that starts with a "
                       "letter");
        }
        // emplace leaves an existing entry alone, so at->second is the line of the first use.
        if (const auto [at, added] = r.names.emplace(word, line); !added) {
            refuse(line, key,
                   "the component " + fails_bench::quoted(key) + " is given twice: first on line " +
                       std::to_string(at->second));
        }
        // The first component past the limit is refused once; later ones are dropped without a
        // fault, or a huge file would report each of them. That one fault also keeps parse_rule
        // from summing a list that was cut short.
        if (++r.components_seen > kMaxComponents) {
            if (r.components_seen == kMaxComponents + 1) {
                refuse(line, key,
                       "the rule has more than " + std::to_string(kMaxComponents) + " components");
            }
            return;
        }
        // read_component runs before push_back, so when it throws nothing is added.
        r.rule.components.push_back(read_component(key, value, line));
    }
}

// A component's line, its options in the order the format lists them.
std::string component_text(const Rule_component& c)
{
    // Writes text that read_component reads back to the same options. A series always gets its
    // summary word, even where only drop or best was typed: "20% drop 1" comes out with the
    // summary spelled out.
    std::string text = c.name + " = " + c.weight + "%";
    if (c.series) {
        text += " ";
        text += kSummaryWords[static_cast<std::size_t>(c.summary)];
    }
    if (c.drop != 0) {
        text += " drop " + std::to_string(c.drop);
    }
    if (c.best != 0) {
        text += " best " + std::to_string(c.best);
    }
    if (!c.out_of.empty()) {
        text += " out of " + c.out_of;
    }
    if (!c.at_least.empty()) {
        text += " at least " + c.at_least;
    }
    if (c.extra) {
        text += " extra";
    }
    return text + "\n";
}

}  // namespace

Rule default_rule()
{
    Rule rule;
    // These do not pass through parse_rule, so its checks are not made here: the weights must be
    // kept adding up to 100 (20 + 40 + 40) by hand, and the names distinct.
    rule.components = {
        {"midterm", "20", Summary::mean, false, 0, 0, "", "", false, 1},
        {"final", "40", Summary::mean, false, 0, 0, "", "", false, 2},
        {"homework", "40", Summary::median, true, 0, 0, "", "", false, 3},
    };
    return rule;
}

Rule parse_rule(std::string_view text)
{
    // Checked before any line is read, so an oversized text costs nothing more. A text of exactly
    // the limit is accepted.
    if (text.size() > kMaxRuleBytes) {
        throw Class_input_errors(
            {Class_file_error(0, "",
                              "the rule is longer than " + std::to_string(kMaxRuleBytes) +
                                  " bytes: a rule is a few lines")},
            0);
    }
    // Works in two stages. Each line is read by itself into r, with its fault noted; then come the
    // checks that need every line: what pass means and what the weights add up to. Either a rule
    // without a fault is returned, or one exception carries all that was found.
    Reading r;
    bool unread_component_line = false;
    for_each_text_line(text, [&r, &unread_component_line](std::string_view raw, std::size_t line) {
        try {
            read_line(r, without_mark(without_cr(raw), line == 1), line);
        } catch (const Class_file_error& e) {
            // component_unread is reset for each line, so it is gathered here, and only for lines
            // that failed.
            unread_component_line = unread_component_line || r.component_unread;
            note(r.faults, e);
        }
    });

    // Faults of the rule as a whole are kept out of r.faults, where they could be dropped once the
    // cap is reached; here they still take part in the sort by line.
    std::vector<Class_file_error> whole;
    if (!r.pass_text.empty()) {
        // A letter first: a course whose letters are digits means its letter.
        const auto letter = std::find_if(
            r.rule.letters.begin(), r.rule.letters.end(),
            [&r](const Letter_grade& g) { return lowered(g.letter) == lowered(r.pass_text); });
        // With "letters = 1 90, 2 80, 3 0", pass = 2 means the letter 2 and so a pass mark of 80.
        // The letter is kept in the spelling of the letters line, whatever case pass used.
        if (letter != r.rule.letters.end()) {
            r.rule.pass_letter = letter->letter;
            r.rule.pass = letter->cut_off;
        } else if (is_decimal(r.pass_text)) {
            r.rule.pass = r.pass_text;
        } else if (r.letters_line == 0 || r.letters_read) {
            whole.emplace_back(
                r.pass_line, r.pass_text,
                "pass " + fails_bench::quoted(r.pass_text) + " is neither a number nor a letter" +
                    (r.letters_line == 0
                         ? std::string(": the rule gives no letters")
                         : " of the letters line (line " + std::to_string(r.letters_line) + ")"));
        }
    }
    // With one component unread, a sum such as 80 would send the teacher after weights that may be
    // right, so both checks wait until the lines themselves can be read.
    if (!unread_component_line) {
        if (r.rule.components.empty()) {
            // A comparison of text is exact here, because weight_sum gives one form for each
            // value: 33.33 three times gives "99.99" and is refused, 33.4 + 33.3 + 33.3 gives
            // "100".
            whole.emplace_back(0, "",
                               "the rule names no component: write one line NAME = W% for each, "
                               "as in 'final = 40%'");
        } else if (const std::string sum = weight_sum(r.rule.components); sum != "100") {
            const bool extra = std::any_of(r.rule.components.begin(), r.rule.components.end(),
                                           [](const Rule_component& c) { return c.extra; });
            whole.emplace_back(0, "",
                               "the weights add up to " + sum + "%, not 100%" +
                                   (extra ? " (extra components not counted)" : ""));
        }
    }

    if (r.faults.shown.empty() && whole.empty()) {
        // The move is needed to avoid a copy: r.rule is a member of a local, which a plain return
        // would copy.
        return std::move(r.rule);
    }
    // Must be taken before shown is moved from on the next line.
    const std::size_t total = r.faults.shown.size() + r.faults.more + whole.size();
    std::vector<Class_file_error> faults = std::move(r.faults.shown);
    faults.insert(faults.end(), whole.begin(), whole.end());
    // Faults without a line carry 0 and so come first. Being stable, the sort keeps faults of
    // equal line in the order they were added.
    std::stable_sort(
        faults.begin(), faults.end(),
        [](const Class_file_error& a, const Class_file_error& b) { return a.line < b.line; });
    if (faults.size() > kMaxReportedErrors) {
        faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(kMaxReportedErrors),
                     faults.end());
    }
    const std::size_t shown = faults.size();
    // The second argument is how many faults are left out: those counted in more and those erased
    // just above.
    throw Class_input_errors(std::move(faults), total - shown);
}

std::string rule_text(const Rule& rule)
{
    std::string text;
    for (const Rule_component& c : rule.components) {
        text += component_text(c);
    }
    // A pass letter is written in place of its cut-off. It may stand before the letters line,
    // because parse_rule looks it up only after reading every line.
    text += "pass = " + (rule.pass_letter.empty() ? rule.pass : rule.pass_letter) + "\n";
    if (!rule.letters.empty()) {
        text += "letters = ";
        for (std::size_t i = 0; i < rule.letters.size(); ++i) {
            text += (i == 0 ? "" : ", ") + rule.letters[i].letter + " " + rule.letters[i].cut_off;
        }
        text += '\n';
    }
    if (rule.round != Round_mode::none) {
        text += "round = " + rule.round_step + " ";
        text += kRoundWords[static_cast<std::size_t>(rule.round)];
        text += '\n';
    }
    if (rule.empty_given) {
        text += "empty = ";
        text += rule.empty == Missing_marks::error  ? "error"
                : rule.empty == Missing_marks::zero ? "zero"
                                                    : "skip";
        text += '\n';
    }
    return text;
}

}  // namespace fails_bench
