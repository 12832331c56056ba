/*
 * Decides whether a class text is CSV and works out how to read it: the separator, each column's
 * role, the first student row and the decimal mark. choose_layout drives the work. It looks for a
 * header among the first lines, has choose_roles turn the header fields into roles through
 * read_title, then checks any points rows and scans the score cells. Titles are judged on
 * normalised words, while options are matched against the header text itself. Where the columns or
 * the marks leave two readings open, a Class_file_error is thrown that names the options which
 * settle it, so no score is read from a doubtful column.
 */
#include "csv_header.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "class_lines.h"
#include "fails_bench/printable.h"
#include "line_frame.h"
#include "number_parse.h"

namespace fails_bench {

namespace {

// Only ASCII capitals change, whatever the locale. Bytes past ASCII pass through as they are, so
// UTF-8 text keeps its characters intact.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s)
{
    // std::all_of is true for an empty range, so the emptiness test is what keeps an empty string
    // from counting as a number.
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
    // The result is a view into header, so the caller's text has to outlive it. The order of the
    // steps follows the order of the decorations from the right end: the '|' id is cut first,
    // because the ']' test looks at the last character.
    std::string_view t = trim_blanks(header);
    // Blackboard: 'Midterm Exam [Total Pts: 100 Score] |12345'.
    if (const std::size_t bar = t.rfind(" |");
        bar != std::string_view::npos && all_digits(t.substr(bar + 2))) {
        t = trim_blanks(t.substr(0, bar));
    }
    if (!t.empty() && t.back() == ']') {
        if (const std::size_t open = t.rfind('['); open != std::string_view::npos) {
            // The length drops both brackets. From 'Midterm Exam [Total Pts: 100 Score]' inside
            // becomes 'total pts: 100 score', display becomes 'score' and the title 'Midterm
            // Exam'. Brackets holding other text stay part of the title.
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
        // An id is dropped like a display word but leaves display as it was, which is why this
        // branch does nothing.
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
    // Works in two passes: cut the title into runs, then join or rename words. 'HW3' is cut into
    // 'hw' and '3' and comes out as 'homework', '3', the same as 'Home-work 3'.
    std::vector<std::string> words;
    // The classes are 0 for a character that only separates, 1 for a digit, 2 for a letter and 3
    // for '%'. A run is a stretch of one class.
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
        // Class 3 never extends, so '%%' gives two words where 'ab' gives one.
        while (k != 3 && j < title.size() && kind(title[j]) == k) {
            ++j;
        }
        words.push_back(lowered(title.substr(i, j - i)));
        i = j;
    }
    std::vector<std::string> joined;
    for (std::size_t w = 0; w < words.size(); ++w) {
        // Guards the look at words[w + 1]. The extra ++w in the two joining branches skips the
        // second half of the pair, which would otherwise appear again as a word of its own.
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
    // The display type decides before the words do: 'Midterm (Percentage)' is computed although
    // its only remaining word is 'midterm'.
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
    // The key word has to be present as well: without that test 'Exam' alone, made up of allowed
    // words, would pass for the midterm. With numbers set, words of digits are allowed too.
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
    // This test comes before the others because a worked-out column often carries a score's name.
    // 'Homework 1 Total' would otherwise satisfy the homework rule below.
    if (is_computed(words, display)) {
        return Title_kind::computed;
    }
    const std::string first = words.front();
    // Compares the whole title, word for word and in order, so 'Student ID' is not taken for
    // 'Student'.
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
    // Numbers are allowed for the midterm and not for the final: 'Midterm 1' is a midterm, 'Final
    // 2' falls through to other. If a header has both 'Midterm 1' and 'Midterm 2', both get this
    // kind and single() refuses the pair.
    if (only(words, "midterm", {"exam", "examination", "test"}, true)) {
        return Title_kind::midterm;
    }
    if (only(words, "final", {"exam", "examination", "test"}, false)) {
        return Title_kind::final;
    }
    const bool says_homework = has_word(words, {"homework", "assignment", "assignments"});
    // The number must come straight after the first word, and anything may follow it: 'HW 3 Essay'
    // is a piece of homework, 'Homework Essay 3' only looks like one. The size test comes before
    // words[1] is read.
    if ((first == "homework" || first == "assignment") && words.size() >= 2 &&
        is_number(words[1])) {
        return Title_kind::homework;
    }
    // A lone 'Homework' may be the one piece or a summary of several, so it gets a kind of its own
    // and choose_roles decides from the other columns. A lone 'Assignment' ends up as
    // homework_like.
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
        key += c == '_' || c == '-' ? ' ' : lower(c);
    }
    return key;
}

// Tells whether the header is the role's own plain name, given the key from plain_key.
// 'First_Name' gives 'first name' and is exact; 'Given Name' has the same kind but is not.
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
            // Accepts 'hw', 'hw3', 'hw 3' and the same with 'homework'. At most one space is
            // skipped and the rest must be digits or nothing, so 'hw 3 essay' and 'assignment 3'
            // are not exact.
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

std::string separator_name(char separator)
{
    // A tab is spelled out because it would not be visible between quotes in a message.
    return separator == '\t' ? "a tab" : "'" + std::string(1, separator) + "'";
}

std::string quoted_list(const std::vector<std::string>& items, std::size_t most = 8)
{
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < most; ++i) {
        out += (i == 0 ? "" : ", ") + quoted(items[i]);
    }
    // The list is cut to keep a message readable: ten items with most at 8 give eight quoted names
    // and ' and 2 more'.
    if (items.size() > most) {
        out += " and " + std::to_string(items.size() - most) + " more";
    }
    return out;
}

// Whether a header, as written or with its decorations dropped, is the one an option
// names: the same text, case ignored, or a shell pattern over it.
bool option_names(const std::string& pattern, const std::string& header)
{
    const std::string_view h = trim_blanks(header);
    std::string display;
    const std::string_view title = strip_decorations(h, display);
    // Trying the undecorated title as well lets --midterm='midterm exam' find 'Midterm Exam
    // (12345)'.
    for (const std::string_view candidate : {h, title}) {
        const std::string text(candidate);
        // The plain comparison is needed beside the pattern. In a pattern '[A]' stands for the
        // single letter A, so a header 'Midterm [A]' copied word for word into an option would not
        // match itself through fnmatch.
        if (lowered(text) == lowered(pattern) ||
            fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0) {
            return true;
        }
    }
    return false;
}

// The header's fields at separator, or nothing where its quotes are not well formed.
std::vector<std::string> header_fields(std::string_view text, char separator)
{
    return csv_fields(text, separator);
}

// Counts the columns that could fill a needed role. Computed, username, availability and
// homework-like titles are left out, so they neither sway the choice of separator nor make a line
// pass for a header.
std::size_t known_columns(const std::vector<std::string>& fields)
{
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const auto& f) {
        const Title_kind k = read_title(f).kind;
        return k == Title_kind::name || k == Title_kind::student || k == Title_kind::first_name ||
               k == Title_kind::last_name || k == Title_kind::midterm || k == Title_kind::final ||
               k == Title_kind::homework || k == Title_kind::homework_bare;
    }));
}

// The fields of a header line at the separator given, or at the one that makes the most
// columns known; separator is then set to that one.
std::vector<std::string> sniff_header(std::string_view text, char& separator)
{
    if (separator != 0) {
        return header_fields(text, separator);
    }
    std::vector<std::string> fields;
    std::size_t best = 0;
    for (const char candidate : {',', ';', '\t'}) {
        std::vector<std::string> f = header_fields(text, candidate);
        const std::size_t known = known_columns(f);
        // The first candidate is taken even if it knows no column, so separator is always set on
        // return. Later ones must do strictly better, so a tie stays with the comma.
        // 'Name;Midterm;Final;HW1' is a single unknown field at ',' and four known columns at ';',
        // so ';' wins.
        if (known > best || separator == 0) {
            best = known;
            separator = candidate;
            fields = std::move(f);
        }
    }
    return fields;
}

// The roles the columns take, once every rule and option has had its say.
struct Choice {
    // One entry for each header field, in the same order.
    std::vector<Column_role> roles;
    std::vector<std::string> notes;
};

[[noreturn]] void refuse_header(std::size_t line, std::string_view text, const std::string& what)
{
    // The quoted header is cut to 200 bytes so that a very wide line does not swamp the message.
    // The function never returns, and callers rely on that: the code after a call assumes the
    // fault is absent.
    throw Class_file_error(line, std::string(text.substr(0, 200)), what);
}

// The columns an option names; refuses an option that names none.
std::vector<std::size_t> named_by(const std::string& option, const char* flag,
                                  const std::vector<std::string>& headers, std::size_t line,
                                  std::string_view text)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (option_names(option, headers[i])) {
            found.push_back(i);
        }
    }
    if (found.empty()) {
        refuse_header(line, text,
                      std::string(flag) + "=" + quoted(option).substr(0) +
                          " names no column of the header, whose columns are " +
                          quoted_list(headers, 40));
    }
    return found;
}

std::string with_headers(const std::vector<std::string>& headers,
                         const std::vector<std::size_t>& at)
{
    std::vector<std::string> names;
    names.reserve(at.size());
    for (const std::size_t i : at) {
        names.push_back(headers[i]);
    }
    return quoted_list(names, 40);
}

// One column for a role that takes one: the option's, or the only candidate; two
// candidates are refused, never guessed.
std::size_t single(const std::vector<std::size_t>& candidates, const char* role, const char* flag,
                   const std::vector<std::string>& headers, std::size_t line, std::string_view text)
{
    if (candidates.size() > 1) {
        // Two headers that differ at most in case, '_' or '-' are reported as the same column
        // named twice, without offering the option: an option naming one would match the other as
        // well.
        const bool same = std::all_of(candidates.begin(), candidates.end(), [&](std::size_t i) {
            return plain_key(headers[i]) == plain_key(headers[candidates[0]]);
        });
        if (same) {
            refuse_header(line, text,
                          "the header names the column " +
                              quoted(trim_blanks(headers[candidates[1]])) + " twice");
        }
        refuse_header(line, text,
                      std::string("the header has ") + std::to_string(candidates.size()) +
                          " columns that could be the " + role + ": " +
                          with_headers(headers, candidates) + " (" + flag + "=HEADER says which)");
    }
    return candidates.empty() ? headers.size() : candidates.front();
}

std::string missing_list(const std::vector<std::string>& missing)
{
    std::string what;
    for (std::size_t i = 0; i != missing.size(); ++i) {
        // Three items read 'a, b and c', two read 'a and b'.
        what += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    return what;
}

// Chooses each column's role from the header's fields.
Choice choose_roles(const std::vector<std::string>& headers, const Grading_options& options,
                    char separator, std::size_t line, std::string_view text)
{
    const std::size_t n = headers.size();
    std::vector<Title> titles(n);
    for (std::size_t i = 0; i < n; ++i) {
        titles[i] = read_title(headers[i]);
    }
    // Collects the columns of a kind in header order, so the lists built from it come out sorted.
    const auto all_of_kind = [&titles](Title_kind k) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (titles[i].kind == k) {
                at.push_back(i);
            }
        }
        return at;
    };

    // The name: 'Name' before 'Student' before the pair of first and last names.
    std::size_t name = n;
    std::size_t first = n;
    std::size_t last = n;
    // An option replaces the search by kind altogether. A --name column counts as the full name,
    // so first and last stay at n.
    if (!options.name_column.empty()) {
        name = single(named_by(options.name_column, "--name", headers, line, text), "name",
                      "--name", headers, line, text);
    } else {
        name = single(all_of_kind(Title_kind::name), "name", "--name", headers, line, text);
        if (name == n) {
            name = single(all_of_kind(Title_kind::student), "name", "--name", headers, line, text);
        }
        // The pair is looked for only when no single name column exists. Either half may come back
        // as n; the check for missing columns further down refuses half a pair.
        if (name == n) {
            first = single(all_of_kind(Title_kind::first_name), "first name", "--name", headers,
                           line, text);
            last = single(all_of_kind(Title_kind::last_name), "last name", "--name", headers, line,
                          text);
        }
    }
    const std::size_t midterm =
        options.midterm_column.empty()
            ? single(all_of_kind(Title_kind::midterm), "midterm", "--midterm", headers, line, text)
            : single(named_by(options.midterm_column, "--midterm", headers, line, text), "midterm",
                     "--midterm", headers, line, text);
    const std::size_t final =
        options.final_column.empty()
            ? single(all_of_kind(Title_kind::final), "final", "--final", headers, line, text)
            : single(named_by(options.final_column, "--final", headers, line, text), "final",
                     "--final", headers, line, text);

    std::vector<std::size_t> homework;
    std::vector<std::string> notes;
    if (!options.homework_columns.empty()) {
        for (const std::string& h : options.homework_columns) {
            for (const std::size_t i : named_by(h, "--homework", headers, line, text)) {
                // Two patterns may overlap, as 'HW*' and 'HW1' do. Without this test the shared
                // column would be listed twice, and take() would refuse it as having two roles.
                if (std::find(homework.begin(), homework.end(), i) == homework.end()) {
                    homework.push_back(i);
                }
            }
        }
        // Columns are found in the order of the options; sorting puts them back in header order.
        std::sort(homework.begin(), homework.end());
    } else {
        homework = all_of_kind(Title_kind::homework);
        const std::vector<std::size_t> bare = all_of_kind(Title_kind::homework_bare);
        const std::vector<std::size_t> like = all_of_kind(Title_kind::homework_like);
        // A bare 'Homework' is accepted only when it stands alone. Next to 'HW1' and 'HW2' it
        // could be their total, and two of them cannot be told apart. Any homework-like title is
        // refused as well, since leaving it out unasked could lose a score.
        if (!like.empty() || (!bare.empty() && !homework.empty()) || bare.size() > 1) {
            std::vector<std::size_t> unsure = like;
            if (!homework.empty() || bare.size() > 1) {
                unsure.insert(unsure.end(), bare.begin(), bare.end());
            }
            std::sort(unsure.begin(), unsure.end());
            refuse_header(line, text,
                          "the header has columns that look like homework but name no one "
                          "piece of it: " +
                              with_headers(headers, unsure) +
                              " (--homework=HEADER names the homework columns, and no others "
                              "are taken)");
        }
        if (homework.empty() && bare.size() == 1) {
            homework = bare;
        }
    }

    // Every column an option or a rule gave two roles is refused.
    std::vector<Column_role> roles(n, Column_role::ignored);
    // Relies on ignored meaning 'not yet taken', so every role that must not share a column goes
    // through here before the availability and username pass below.
    const auto take = [&](std::size_t i, Column_role role) {
        if (i == n) {
            return;
        }
        if (roles[i] != Column_role::ignored) {
            refuse_header(line, text,
                          "the column " + quoted(trim_blanks(headers[i])) +
                              " is given two roles: choose one with --name, --midterm, "
                              "--final or --homework");
        }
        roles[i] = role;
    };
    take(name, Column_role::name);
    take(first, Column_role::first_name);
    take(last, Column_role::last_name);
    take(midterm, Column_role::midterm);
    take(final, Column_role::final);
    for (const std::size_t i : homework) {
        take(i, Column_role::homework);
    }
    // These two roles fill only columns still free. An option that names a username column as the
    // name therefore wins, without counting as two roles.
    for (std::size_t i = 0; i < n; ++i) {
        if (roles[i] == Column_role::ignored) {
            if (titles[i].kind == Title_kind::availability) {
                roles[i] = Column_role::availability;
            } else if (titles[i].kind == Title_kind::username) {
                roles[i] = Column_role::username;
            }
        }
    }

    std::vector<std::string> missing;
    // Either the full name or both halves will do. With just 'First Name' present, the message
    // asks for 'last name' alone.
    if (name == n && (first == n || last == n)) {
        missing.emplace_back(first != n ? "'last name'"
                             : last != n
                                 ? "'first name'"
                                 : "'name' (or 'student', or 'first name' and 'last name')");
    }
    if (midterm == n) {
        missing.emplace_back("'midterm'");
    }
    if (final == n) {
        missing.emplace_back("'final'");
    }
    if (homework.empty()) {
        missing.emplace_back("homework ('hw...' or 'homework...')");
    }
    // All gaps are reported in one message. Past this point midterm, final and either name or both
    // first and last are real column indexes, which the note below depends on when it reads
    // headers[...].
    if (!missing.empty()) {
        refuse_header(line, text,
                      "the header line has no column for " + missing_list(missing) +
                          " (fields separated by " + separator_name(separator) +
                          "); its columns are " + quoted_list(headers, 40));
    }

    // Say what was taken wherever a header was not the role's own name, or a column was
    // left out that looked like one.
    bool guessed = !options.name_column.empty() || !options.midterm_column.empty() ||
                   !options.final_column.empty() || !options.homework_columns.empty();
    std::vector<std::string> computed;
    std::size_t ignored = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Availability and username columns count as ignored in the note, as no score or name
        // comes from them.
        if (roles[i] == Column_role::ignored || roles[i] == Column_role::availability ||
            roles[i] == Column_role::username) {
            ++ignored;
            const Title_kind k = titles[i].kind;
            if (k == Title_kind::computed) {
                computed.push_back(headers[i]);
                // A total of the homework, left out, is said to be left out.
                guessed = guessed || has_word(title_words(headers[i]),
                                              {"homework", "assignment", "midterm", "final"});
            }
            guessed = guessed || k == Title_kind::name || k == Title_kind::student ||
                      k == Title_kind::first_name || k == Title_kind::last_name;
        } else {
            // A taken column brings the note when its header was not the plain name: 'Midterm
            // (12345)' does, 'Midterm' does not.
            guessed = guessed || !exact_key(plain_key(headers[i]), titles[i].kind);
        }
    }
    if (guessed) {
        std::string note = "columns taken: ";
        if (name != n) {
            note += "name " + quoted(trim_blanks(headers[name]));
        } else {
            note += "name " + quoted(trim_blanks(headers[last])) + ", " +
                    quoted(trim_blanks(headers[first]));
        }
        note += "; midterm " + quoted(trim_blanks(headers[midterm])) + "; final " +
                quoted(trim_blanks(headers[final])) + "; homework " +
                with_headers(headers, homework) + "; " + std::to_string(ignored) +
                (ignored == 1 ? " column" : " columns") + " ignored";
        if (!computed.empty()) {
            note += ", " + std::to_string(computed.size()) + " of them computed (" +
                    quoted_list(computed, 6) + ")";
        }
        notes.push_back(note);
    }
    return Choice{std::move(roles), std::move(notes)};
}

// A line of nothing but blanks and separators.
bool is_blank_line(std::string_view text)
{
    // True for an empty line too. Separators count because spreadsheets write an empty row as
    // ',,,'.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r';
    });
}

// Excel's first line 'sep=;', which says the separator.
bool read_sep_line(std::string_view text, char& separator)
{
    text = trim_blanks(text);
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    // Accepts the line when it is quoted as a whole, as in '"sep=;"'.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    if (text.size() < 5 || lowered(text.substr(0, 4)) != "sep=") {
        return false;
    }
    const std::string_view rest = text.substr(4);
    // A separator is one character, or the two characters '\t' written out for a tab. separator is
    // left untouched when the line is something else.
    if (rest == "\\t" || rest == "\t" || rest.size() == 1) {
        separator = rest.size() == 1 ? rest.front() : '\t';
        return true;
    }
    return false;
}

// The whole lines of text, up to most of them, each without its LF or CR.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t most)
{
    // The lines are views into text, not copies. A last line without an LF is included, and an
    // empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < most) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (lf == std::string_view::npos) {
            break;
        }
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// What a score cell says of the decimal mark: ',' or '.' between digits, or nothing.
// Three digits after the mark, and no more than three before, could as well be a group of
// thousands ('1,500'): such a cell alone decides nothing.
struct Decimal_evidence {
    // Zero when the cell tells nothing, in which case certain is false as well and has no meaning.
    char mark = 0;
    bool certain = false;
};

Decimal_evidence decimal_evidence(std::string_view cell)
{
    cell = trim_blanks(cell);
    while (!cell.empty() && (cell.back() == '%' || cell.back() == ' ')) {
        cell.remove_suffix(1);
    }
    if (!cell.empty() && (cell.front() == '+' || cell.front() == '-')) {
        cell.remove_prefix(1);
    }
    const std::size_t comma = cell.find(',');
    const std::size_t point = cell.find('.');
    // Both tests agree when the cell has neither mark or has both. '85' and '1,234.5' thus give no
    // evidence.
    if ((comma == std::string_view::npos) == (point == std::string_view::npos)) {
        return {};
    }
    const std::size_t at = comma != std::string_view::npos ? comma : point;
    std::size_t before = 0;
    while (before < at && is_digit(cell[at - 1 - before])) {
        ++before;
    }
    std::size_t after = 0;
    while (at + 1 + after < cell.size() && is_digit(cell[at + 1 + after])) {
        ++after;
    }
    // All characters before the mark must be digits, so a text cell such as 'n. a.' says nothing.
    // At least one digit must stand on one side or the other.
    if (before != at || (before == 0 && after == 0)) {
        return {};
    }
    // '87,5' is certain, with one digit after the mark. '1,500' is not, with one before and three
    // after. '1500,250' is certain again, since a group of thousands has at most three digits in
    // front; so is ',125', with none.
    return Decimal_evidence{cell[at], after != 3 || before == 0 || before > 3};
}

bool is_score_role(Column_role r)
{
    return r == Column_role::midterm || r == Column_role::final || r == Column_role::homework;
}

bool is_points_label(std::string_view cell)
{
    return one_of(lowered(trim_blanks(cell)),
                  {"points possible", "points", "possible points", "max points", "maximum",
                   "maximum points", "out of"});
}

// A platform's points row, right under the header: labelled as one ('Points Possible'),
// with numbers, or '(read only)' under the computed columns, in the score columns; or with
// no name and 100 in every score column, as a student's row never is.
bool is_points_row(const std::vector<std::string>& cells, const Csv_layout& layout)
{
    // Cells and roles are read by the same index below, so a row of another width is turned away
    // first.
    if (cells.size() != layout.roles.size()) {
        return false;
    }
    bool labelled = false;
    bool named = false;
    bool all_hundred = true;
    bool numbers = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view cell = trim_blanks(cells[i]);
        const Column_role r = layout.roles[i];
        // The label is tested before the role because it often stands in the name column. There it
        // must count as a label and not as a student's name.
        if (is_points_label(cell)) {
            labelled = true;
        } else if (r == Column_role::name || r == Column_role::first_name ||
                   r == Column_role::last_name) {
            named = named || !cell.empty();
        } else if (is_score_role(r)) {
            double x = 0;
            // Skipped without counting as a number, so a row with nothing but '(read only)' in its
            // score columns is not a points row. Once the row is accepted, choose_layout refuses
            // such a mark in a column taken as a score.
            if (lowered(cell) == "(read only)") {
                continue;
            }
            // One empty or unreadable score cell settles it: the row is left to be read as a
            // student's.
            if (cell.empty() ||
                parse_score(cell.data(), cell.data() + cell.size(), x) != Number_parse::ok) {
                return false;
            }
            numbers = true;
            all_hundred = all_hundred && x == 100;
        }
    }
    // A label is enough at any value, so 'Points Possible,50,100,100' is accepted here and its 50
    // is reported by choose_layout. Without a label, the name must be empty and each score 100; a
    // named student with full marks is kept.
    return numbers && (labelled || (!named && all_hundred));
}

}  // namespace

// The kind comes from the undecorated title and exactness from the header as written. 'HW_3' is
// homework and exact, 'HW 3 (12345)' is homework but not exact.
Title read_title(std::string_view header)
{
    std::string display;
    const std::string_view title = strip_decorations(header, display);
    const Title_kind kind = kind_of(title_words(title), display);
    return Title{kind, exact_key(plain_key(header), kind)};
}

// Returns false when the text does not look like CSV and the options do not insist on it, which
// leaves it to be read as something else. Problems in a text taken as CSV are thrown. out is
// written only at the very end, so it keeps its old value in both cases.
bool choose_layout(std::string_view text, const Grading_options& options, Csv_start& out)
{
    const bool insist = options.input == Input_kind::csv;
    // A header stands among the first few lines, or there is none: a plain class's
    // student never names two columns.
    constexpr std::size_t kHeaderSearch = 10;
    // One line more than is searched, so that a header on the tenth line still has the row beneath
    // it at hand for the points check.
    const std::vector<std::string_view> lines = first_lines(text, kHeaderSearch + 1);
    char separator = options.separator;
    std::size_t at = 0;
    std::vector<std::string> fields;
    bool found = false;
    for (std::size_t i = 0; i < lines.size() && i < kHeaderSearch; ++i) {
        std::string_view line = lines[i];
        // Drops the UTF-8 byte order mark. Bytes past ASCII count as letters in title_words, so
        // with the mark in place 'Name' would be part of a longer word and the first column would
        // go unrecognised.
        if (i == 0 && line.size() >= 3 && std::memcmp(line.data(), "\xEF\xBB\xBF", 3) == 0) {
            line.remove_prefix(3);
        }
        // An overlong first line may just mean another format, so it is an answer and not an error
        // unless CSV was asked for. On a later line it is thrown either way.
        if (!line_fits(line.size())) {
            if (!insist && i == 0) {
                return false;
            }
            throw line_too_long(i + 1);
        }
        // Tried on the first line only, and only when no option gives the separator. Once
        // separator is set here, sniff_header splits the later lines at it and tries no others.
        if (i == 0 && options.separator == 0 && read_sep_line(line, separator)) {
            continue;
        }
        if (line.empty() || is_blank_line(line)) {
            continue;
        }
        // A comment line of the plain format is never a header.
        if (!insist && line.front() == '#') {
            return false;
        }
        // Sniffed into a copy, so that a title line above the header does not fix the separator
        // for the lines after it.
        char sep = separator;
        std::vector<std::string> f = sniff_header(line, sep);
        if (known_columns(f) >= 2) {
            separator = sep;
            fields = std::move(f);
            at = i;
            found = true;
            break;
        }
        if (!insist) {
            // A plain student's line, or a title above a header still to come.
            continue;
        }
    }
    if (!found) {
        if (!insist) {
            return false;
        }
        // Told the class is CSV, its first line is the header, and says what it lacks.
        std::size_t first = 0;
        while (first < lines.size() && (lines[first].empty() || is_blank_line(lines[first]))) {
            ++first;
        }
        at = first < lines.size() ? first : 0;
        std::string_view line = lines.empty() ? std::string_view() : lines[at];
        if (at == 0 && line.size() >= 3 && std::memcmp(line.data(), "\xEF\xBB\xBF", 3) == 0) {
            line.remove_prefix(3);
        }
        if (separator == 0) {
            fields = sniff_header(line, separator);
        } else {
            fields = header_fields(line, separator);
        }
    }
    if (!found && !insist) {
        return false;
    }
    // Messages and notes count lines from 1, while at counts from 0.
    const std::size_t header_line = at + 1;
    std::string_view header_text = lines.empty() ? std::string_view() : lines[at];

    Csv_start start;
    Csv_layout& layout = start.layout;
    layout.separator = separator;
    layout.missing = options.missing;
    layout.incomplete = options.incomplete;
    layout.headers = fields;
    Choice choice = choose_roles(fields, options, separator, header_line, header_text);
    // roles now runs parallel to headers, and both are indexed by the same column number from here
    // on.
    layout.roles = std::move(choice.roles);
    for (std::size_t i = 0; i < at; ++i) {
        if (!lines[i].empty() && !is_blank_line(lines[i]) &&
            !(i == 0 && separator != 0 && options.separator == 0 && lines[i].size() < 8 &&
              lowered(trim_blanks(lines[i])).rfind("sep=", 0) == 0)) {
            start.notes.emplace_back(i + 1, quoted(lines[i]) + " is above the header: left out");
        }
    }
    for (std::string& note : choice.notes) {
        start.notes.emplace_back(header_line, std::move(note));
    }

    // Points rows, right under the header.
    std::size_t row = at + 1;
    // At most two rows are tried, and the first that is not a points row ends the search. It is
    // then the first row of students.
    while (row < lines.size() && row <= at + 2) {
        const std::vector<std::string> cells = csv_fields(lines[row], separator);
        if (!is_points_row(cells, layout)) {
            break;
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string_view cell = trim_blanks(cells[i]);
            if (!is_score_role(layout.roles[i]) || cell.empty()) {
                continue;
            }
            // Such a column was taken as a score from its title, yet the platform works it out
            // itself. Stopping here keeps a total from being graded as if it were an exam.
            if (lowered(cell) == "(read only)") {
                throw Class_file_error(
                    row + 1, std::string(cell),
                    "column " + quoted(trim_blanks(layout.headers[i])) +
                        " is marked (read only) in the points row: it is computed, not a "
                        "score (--midterm, --final or --homework=HEADER names the right one)");
            }
            double points = 0;
            parse_score(cell.data(), cell.data() + cell.size(), points);
            if (points != 100) {
                throw Class_file_error(
                    row + 1, std::string(cell),
                    "column " + quoted(trim_blanks(layout.headers[i])) + " is out of " +
                        quoted(cell) +
                        " points, as this points row says: grade_class grades scores out of "
                        "100; give the column as a percentage, or leave it out with "
                        "--homework=HEADER naming the others");
            }
        }
        start.notes.emplace_back(row + 1, "a points row, not a student: left out");
        ++row;
    }
    start.first_row = row + 1;

    // The decimal mark, from the options or from the score cells.
    if (options.decimal_comma || options.decimal_point) {
        layout.decimal_comma = options.decimal_comma;
    } else {
        // The first cell that settles each mark, and the first that only hints at one.
        struct Seen {
            // Zero means not seen yet, which works because real lines are numbered from 1.
            std::size_t line = 0;
            std::size_t column = 0;
            std::string cell;
        };
        Seen comma;
        Seen point;
        Seen hint;
        char hinted = 0;
        std::string_view rest = text;
        std::size_t number = 0;
        // Reads the whole text, not just the first lines, and stops early once both marks are
        // certain, since that is already a contradiction.
        while (!rest.empty() && (comma.line == 0 || point.line == 0)) {
            const std::size_t lf = rest.find('\n');
            if (lf == std::string_view::npos) {
                break;  // an unfinished line tells nothing certain
            }
            std::string_view line = rest.substr(0, lf);
            rest.remove_prefix(lf + 1);
            // number counts every line, so it matches the line numbers in messages; lines up to
            // the header and its points rows are passed over.
            if (++number < start.first_row) {
                continue;
            }
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            const std::vector<std::string> cells = csv_fields(line, separator);
            for (std::size_t i = 0; i < cells.size() && i < layout.roles.size(); ++i) {
                if (!is_score_role(layout.roles[i])) {
                    continue;
                }
                const Decimal_evidence e = decimal_evidence(cells[i]);
                // Picks where the evidence belongs, or nullptr when that place is filled, so each
                // one keeps its earliest cell. A cell without evidence also arrives here as
                // uncertain, and the mark test below is what stops it from being stored as a hint.
                Seen* const slot = !e.certain      ? (hinted == 0 ? &hint : nullptr)
                                   : e.mark == ',' ? (comma.line == 0 ? &comma : nullptr)
                                                   : (point.line == 0 ? &point : nullptr);
                if (e.mark != 0 && slot != nullptr) {
                    *slot = Seen{number, i, cells[i]};
                    if (!e.certain) {
                        hinted = e.mark;
                    }
                }
            }
        }
        const auto where = [&layout](const Seen& s) {
            return "line " + std::to_string(s.line) + ", column " +
                   quoted(trim_blanks(layout.headers[s.column])) + ": " +
                   quoted(trim_blanks(s.cell));
        };
        if (comma.line != 0 && point.line != 0) {
            // The error is placed at the later cell, where the contradiction first shows, while
            // the text quotes both.
            const Seen& later = comma.line > point.line ? comma : point;
            throw Class_file_error(later.line, later.cell,
                                   "the score cells could be read either way: " + where(point) +
                                       " has a decimal point, " + where(comma) +
                                       " a decimal comma (--decimal-comma or --decimal-point "
                                       "says which)");
        }
        // A hint that agrees with the separator's own convention is taken as it.
        const char usual = separator == ';' ? ',' : '.';
        if (comma.line == 0 && point.line == 0 && hinted != 0 && hinted != usual) {
            throw Class_file_error(hint.line, hint.cell,
                                   where(hint) + " could be read either way: a decimal " +
                                       (hinted == ',' ? "comma" : "point") +
                                       ", or a group of thousands; no other score says which "
                                       "(--decimal-comma or --decimal-point says which)");
        }
        // A certain comma decides for the comma and a certain point against it. With neither, the
        // separator does, so a ';' file holding only whole numbers is still set to decimal comma.
        layout.decimal_comma = comma.line != 0 || (point.line == 0 && separator == ';');
    }
    out = std::move(start);
    return true;
}

}  // namespace fails_bench
