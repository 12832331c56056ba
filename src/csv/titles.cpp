#include "csv/titles.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "text/ascii_case.h"
#include "text/line_frame.h"

namespace fails_bench {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

bool one_of(std::string_view word, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [word](const char* w) { return word == w; });
}

// Moodle's activity types, which head a grade item's title before ': '.
bool is_activity_type(std::string_view prefix)
{
    return one_of(lowered(trim_blanks(prefix)),
                  {"assignment", "quiz", "forum", "workshop", "lesson", "scorm package", "h5p",
                   "external tool", "database", "glossary", "manual item", "choice", "feedback",
                   "wiki", "lti", "attendance"});
}

// A decimal number as a header states a maximum: digits, with at most one '.' among them.
bool is_decimal(std::string_view s)
{
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    return all_digits(whole) &&
           (point == std::string_view::npos || all_digits(s.substr(point + 1)));
}

bool ends_with_lowered(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           lowered(text.substr(text.size() - suffix.size())) == suffix;
}

// What the decorations of a header said: the display type, lower case, and the maximum,
// as written; each empty where they say none.
struct Decorations {
    std::string display;
    std::string maximum;
};

// Brightspace's '<Numeric MaxPoints:100 Weight:20 Category:Exams>': the maximum after
// 'MaxPoints:', if any.
std::string brightspace_maximum(std::string_view inside)
{
    const std::string lower = lowered(inside);
    const std::size_t at = lower.find("maxpoints:");
    if (at == std::string::npos) {
        return {};
    }
    std::string_view rest = trim_blanks(inside.substr(at + 10));
    rest = rest.substr(0, rest.find(' '));
    return is_decimal(rest) ? std::string(rest) : std::string();
}

// A bracketed suffix: Blackboard's '[Total Pts: 100 Score]' (or '[Total Pts: up to 0
// Percentage]', which is no maximum), Sakai's '[100]'. Returns false for any other.
bool read_brackets(std::string_view inside, Decorations& d)
{
    inside = trim_blanks(inside);
    if (is_decimal(inside)) {
        d.maximum = std::string(inside);
        return true;
    }
    const std::string lower = lowered(inside);
    if (lower.rfind("total pts:", 0) != 0) {
        return false;
    }
    d.display = lower.substr(lower.find_last_of(' ') + 1);
    const std::string_view points = trim_blanks(inside.substr(10));
    const std::string_view first = points.substr(0, points.find(' '));
    if (is_decimal(first)) {
        d.maximum = std::string(first);
    }
    return true;
}

// What is left of a header once the decorations platforms add are dropped; d says what
// they said.
std::string_view strip_decorations(std::string_view header, Decorations& d)
{
    std::string_view t = trim_blanks(header);
    // Brightspace: 'Midterm Exam Points Grade <Numeric MaxPoints:100 Weight:20>', where
    // 'Points Grade' says the column holds the item's points.
    if (!t.empty() && t.back() == '>') {
        if (const std::size_t open = t.rfind('<'); open != std::string_view::npos && open > 0) {
            d.maximum = brightspace_maximum(t.substr(open + 1, t.size() - open - 2));
            t = trim_blanks(t.substr(0, open));
        }
    }
    constexpr std::string_view kPointsGrade = " points grade";
    if (t.size() > kPointsGrade.size() && ends_with_lowered(t, kPointsGrade)) {
        t = trim_blanks(t.substr(0, t.size() - kPointsGrade.size()));
        d.display = "points";
    }
    // Blackboard: 'Midterm Exam [Total Pts: 100 Score] |12345'.
    if (const std::size_t bar = t.rfind(" |");
        bar != std::string_view::npos && all_digits(t.substr(bar + 2))) {
        t = trim_blanks(t.substr(0, bar));
    }
    if (!t.empty() && t.back() == ']') {
        if (const std::size_t open = t.rfind('[');
            open != std::string_view::npos &&
            read_brackets(t.substr(open + 1, t.size() - open - 2), d)) {
            t = trim_blanks(t.substr(0, open));
        }
    }
    // Canvas's id and Moodle's display type, in parentheses at the end: '(12345)', '(Real)'.
    while (!t.empty() && t.back() == ')') {
        const std::size_t open = t.rfind('(');
        if (open == std::string_view::npos) {
            break;
        }
        const std::string_view inside = trim_blanks(t.substr(open + 1, t.size() - open - 2));
        const std::string word = lowered(inside);
        if (all_digits(inside)) {
        } else if (one_of(word, {"real", "percentage", "letter", "points", "score"})) {
            d.display = word;
        } else {
            break;
        }
        t = trim_blanks(t.substr(0, open));
    }
    // Moodle: 'Assignment: Midterm Exam'.
    if (const std::size_t colon = t.find(": ");
        colon != std::string_view::npos && is_activity_type(t.substr(0, colon))) {
        t = trim_blanks(t.substr(colon + 2));
    }
    return t;
}

// Columns that stand beside a score and are never one: Gradescope's submission time and
// lateness, Sakai's comments ('* Midterm Exam', '# * Midterm Exam' for an item kept by
// another tool), Brightspace's end-of-line marker.
bool is_companion(std::string_view header)
{
    std::string_view t = header;
    if (!t.empty() && t.front() == '#') {
        t = trim_blanks(t.substr(1));
    }
    if (t.size() >= 2 && t[0] == '*' && (t[1] == ' ' || t[1] == '\t')) {
        return true;
    }
    return ends_with_lowered(header, " - submission time") ||
           ends_with_lowered(header, " - lateness (h:m:s)") ||
           lowered(header) == "end-of-line indicator";
}

// The words of a title, lower case: runs of letters (any byte past ASCII counts as one)
// and runs of digits, '%' a word of its own; 'mid term', 'home work' and 'hw' read as
// 'midterm' and 'homework'.
std::vector<std::string> title_words(std::string_view title)
{
    std::vector<std::string> words;
    const auto kind = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        if (is_digit(c)) {
            return 1;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80) {
            return 2;
        }
        return c == '%' ? 3 : 0;
    };
    std::size_t i = 0;
    while (i < title.size()) {
        const int k = kind(title[i]);
        if (k == 0) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (k != 3 && j < title.size() && kind(title[j]) == k) {
            ++j;
        }
        words.push_back(lowered(title.substr(i, j - i)));
        i = j;
    }
    std::vector<std::string> joined;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const bool pair = w + 1 < words.size();
        if (pair && words[w] == "mid" && words[w + 1] == "term") {
            joined.emplace_back("midterm");
            ++w;
        } else if (pair && words[w] == "home" && words[w + 1] == "work") {
            joined.emplace_back("homework");
            ++w;
        } else if (words[w] == "hw" || words[w] == "homeworks") {
            joined.emplace_back("homework");
        } else {
            joined.push_back(words[w]);
        }
    }
    return joined;
}

bool has_word(const std::vector<std::string>& words, std::initializer_list<const char*> any)
{
    return std::any_of(words.begin(), words.end(),
                       [any](const std::string& w) { return one_of(w, any); });
}

bool is_number(const std::string& w)
{
    return all_digits(w);
}

// A column worked out from others: never a score, whatever else its title says.
bool is_computed(const std::vector<std::string>& words, const std::string& display)
{
    if (display == "percentage" || display == "letter") {
        return true;
    }
    if (has_word(words, {"total",    "totals",     "sum",        "avg",     "average",  "mean",
                         "percent",  "percentage", "%",          "current", "unposted", "weighted",
                         "overall",  "letter",     "grade",      "grades",  "course",   "rank",
                         "subtotal", "numerator",  "denominator"})) {
        return true;
    }
    // 'Final Score', 'Homework Final Points': the final of a running total, not an exam.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "final" && one_of(words[i + 1], {"score", "points", "mark"})) {
            return true;
        }
    }
    return false;
}

// True when every word is the key word or one of the others.
bool only(const std::vector<std::string>& words, const char* key,
          std::initializer_list<const char*> others, bool numbers)
{
    return has_word(words, {key}) &&
           std::all_of(words.begin(), words.end(), [&](const std::string& w) {
               return w == key || one_of(w, others) || (numbers && is_number(w));
           });
}

Title_kind kind_of(const std::vector<std::string>& words, const std::string& display)
{
    if (words.empty()) {
        return Title_kind::other;
    }
    if (is_computed(words, display)) {
        return Title_kind::computed;
    }
    const std::string first = words.front();
    const auto is = [&words](std::initializer_list<const char*> w) {
        return words.size() == w.size() && std::equal(words.begin(), words.end(), w.begin());
    };
    if (is({"name"}) || is({"student", "name"}) || is({"full", "name"})) {
        return Title_kind::name;
    }
    if (is({"student"})) {
        return Title_kind::student;
    }
    if (is({"first", "name"}) || is({"firstname"}) || is({"given", "name"}) || is({"first"})) {
        return Title_kind::first_name;
    }
    if (is({"last", "name"}) || is({"lastname"}) || is({"surname"}) || is({"family", "name"}) ||
        is({"last"})) {
        return Title_kind::last_name;
    }
    if (is({"availability"}) || is({"available"})) {
        return Title_kind::availability;
    }
    if (is({"username"}) || is({"user", "name"}) || is({"login"}) || is({"user", "id"})) {
        return Title_kind::username;
    }
    if (only(words, "midterm", {"exam", "examination", "test"}, true)) {
        return Title_kind::midterm;
    }
    if (only(words, "final", {"exam", "examination", "test"}, false)) {
        return Title_kind::final;
    }
    const bool says_homework = has_word(words, {"homework", "assignment", "assignments"});
    if ((first == "homework" || first == "assignment") && words.size() >= 2 &&
        is_number(words[1])) {
        return Title_kind::homework;
    }
    if (is({"homework"})) {
        return Title_kind::homework_bare;
    }
    return says_homework ? Title_kind::homework_like : Title_kind::other;
}

// The header as the former rules matched it: lower case, '_' and '-' read as spaces.
std::string plain_key(std::string_view header)
{
    std::string key;
    for (const char c : trim_blanks(header)) {
        key += c == '_' || c == '-' ? ' ' : ascii_lower(c);
    }
    return key;
}

bool exact_key(const std::string& key, Title_kind kind)
{
    switch (kind) {
        case Title_kind::name:
            return key == "name";
        case Title_kind::student:
            return key == "student";
        case Title_kind::first_name:
            return key == "first name";
        case Title_kind::last_name:
            return key == "last name";
        case Title_kind::midterm:
            return key == "midterm";
        case Title_kind::final:
            return key == "final";
        case Title_kind::homework:
        case Title_kind::homework_bare:
            for (const char* prefix : {"hw", "homework"}) {
                const std::size_t n = std::strlen(prefix);
                if (key.compare(0, n, prefix) == 0) {
                    std::string_view rest = std::string_view(key).substr(n);
                    if (!rest.empty() && rest.front() == ' ') {
                        rest.remove_prefix(1);
                    }
                    return rest.empty() || all_digits(rest);
                }
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

Title read_title(std::string_view header)
{
    const std::string_view h = trim_blanks(header);
    Title t;
    if (is_companion(h)) {
        t.kind = Title_kind::companion;
        return t;
    }
    // Gradescope: 'Homework 1 - Max Points', whose cells hold the maximum of 'Homework 1'.
    constexpr std::string_view kMaxPoints = " - max points";
    if (h.size() > kMaxPoints.size() && ends_with_lowered(h, kMaxPoints)) {
        t.kind = Title_kind::maximum;
        t.of = std::string(trim_blanks(h.substr(0, h.size() - kMaxPoints.size())));
        return t;
    }
    Decorations d;
    const std::string_view title = strip_decorations(h, d);
    t.words = title_words(title);
    t.kind = kind_of(t.words, d.display);
    t.exact = exact_key(plain_key(header), t.kind);
    t.maximum = std::move(d.maximum);
    return t;
}

bool belongs_to(const Title& t, std::string_view name)
{
    switch (t.kind) {
        case Title_kind::computed:
        case Title_kind::companion:
        case Title_kind::maximum:
        case Title_kind::name:
        case Title_kind::student:
        case Title_kind::first_name:
        case Title_kind::last_name:
        case Title_kind::availability:
        case Title_kind::username:
            return false;
        default:
            break;
    }
    const std::vector<std::string> words = title_words(name);
    if (words.empty() || t.words.size() < words.size() ||
        !std::equal(words.begin(), words.end(), t.words.begin())) {
        return false;
    }
    return t.words.size() == words.size() ||
           (t.words.size() == words.size() + 1 && is_number(t.words.back()));
}

bool is_hundred(std::string_view text)
{
    text = trim_blanks(text);
    const std::size_t mark = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, mark);
    const std::string_view fraction =
        mark == std::string_view::npos ? std::string_view() : text.substr(mark + 1);
    if (!all_digits(whole) || (mark != std::string_view::npos && !all_digits(fraction)) ||
        (mark != std::string_view::npos && text[mark] == ',' && fraction.size() == 3)) {
        return false;
    }
    const std::size_t lead = whole.find_first_not_of('0');
    return lead != std::string_view::npos && whole.substr(lead) == "100" &&
           fraction.find_first_not_of('0') == std::string_view::npos;
}

bool mentions_a_score(std::string_view header)
{
    return has_word(title_words(header), {"homework", "assignment", "midterm", "final"});
}

// Whether a header, as written or with its decorations dropped, is the one an option
// names: the same text, case ignored, or a shell pattern over it.
bool option_names(const std::string& pattern, const std::string& header)
{
    const std::string_view h = trim_blanks(header);
    Decorations d;
    const std::string_view title = strip_decorations(h, d);
    const auto names = [&pattern](std::string_view candidate) {
        const std::string text(candidate);
        return lowered(text) == lowered(pattern) ||
               fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
    };
    return names(h) || names(title);
}

bool same_header(std::string_view a, std::string_view b)
{
    return plain_key(a) == plain_key(b);
}

}  // namespace fails_bench
