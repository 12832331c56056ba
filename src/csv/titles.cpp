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

// What is left of a header once the decorations platforms add are dropped; display says
// the display type found in them, lower case, if any.
std::string_view strip_decorations(std::string_view header, std::string& display)
{
    std::string_view t = trim_blanks(header);
    // Blackboard: 'Midterm Exam [Total Pts: 100 Score] |12345'.
    if (const std::size_t bar = t.rfind(" |");
        bar != std::string_view::npos && all_digits(t.substr(bar + 2))) {
        t = trim_blanks(t.substr(0, bar));
    }
    if (!t.empty() && t.back() == ']') {
        if (const std::size_t open = t.rfind('['); open != std::string_view::npos) {
            const std::string inside = lowered(t.substr(open + 1, t.size() - open - 2));
            if (inside.rfind("total pts:", 0) == 0) {
                const std::size_t last_space = inside.find_last_of(' ');
                display = inside.substr(last_space + 1);
                t = trim_blanks(t.substr(0, open));
            }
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
            display = word;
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
    if (has_word(words, {"total", "totals", "sum", "avg", "average", "mean", "percent",
                         "percentage", "%", "current", "unposted", "weighted", "overall", "letter",
                         "grade", "grades", "course", "rank"})) {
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
    std::string display;
    const std::string_view title = strip_decorations(header, display);
    const Title_kind kind = kind_of(title_words(title), display);
    return Title{kind, exact_key(plain_key(header), kind)};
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
    std::string display;
    const std::string_view title = strip_decorations(h, display);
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
