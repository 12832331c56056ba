#include "fails_bench/class_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "class_lines.h"
#include "fails_bench/printable.h"
#include "grade_terms.h"
#include "number_parse.h"

namespace fails_bench {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The next field of [p, last), which starts at a non-blank byte; p moves past it.
std::string_view next_field(const char*& p, const char* last)
{
    while (p != last && is_blank(*p)) {
        ++p;
    }
    const char* const start = p;
    while (p != last && !is_blank(*p)) {
        ++p;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

// Which score a field is, for messages: 0 the midterm, 1 the final, then the homework.
std::string score_name(std::size_t index)
{
    if (index < 2) {
        return index == 0 ? "the midterm" : "the final";
    }
    return "homework score " + std::to_string(index - 1);
}

// Kept out of line: reading the scores is the loop that matters.
[[noreturn]] __attribute__((noinline, cold)) void refuse_score(std::string_view field,
                                                               std::size_t line, std::size_t index,
                                                               Number_parse why)
{
    throw Class_file_error(
        line, std::string(field),
        score_name(index) + " " + quoted(field) +
            (why == Number_parse::out_of_range ? " is out of range" : " is not a score"));
}

// True when field, not a score, reads as a word: the second word of a name, most likely.
bool is_word(std::string_view field)
{
    const auto c = static_cast<unsigned char>(field.front());
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80)) {
        return false;
    }
    std::string lower;
    for (const char x : field.substr(0, 9)) {
        lower += static_cast<char>(x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x);
    }
    return lower != "inf" && lower != "infinity" && lower != "nan";
}

// The refusal of a midterm that is not a score; where it reads as a word followed by a
// score, the name most likely holds a space, and the message says how to write one.
[[noreturn]] __attribute__((noinline, cold)) void refuse_midterm(std::string_view field,
                                                                 const char* p, const char* last,
                                                                 std::size_t line)
{
    double x = 0;
    const Number_parse why = parse_score(field.data(), field.data() + field.size(), x);
    const std::string_view next = next_field(p, last);
    if (why == Number_parse::invalid && is_word(field) && !next.empty() &&
        parse_score(next.data(), next.data() + next.size(), x) == Number_parse::ok) {
        throw Class_file_error(line, std::string(field),
                               score_name(0) + " " + quoted(field) +
                                   " is not a score (a name that holds a space needs the CSV "
                                   "form: see grade_class --help)");
    }
    refuse_score(field, line, 0, why);
}

double score(std::string_view field, std::size_t line, std::size_t index)
{
    double x = 0;
    const Number_parse r = parse_score(field.data(), field.data() + field.size(), x);
    if (r != Number_parse::ok) {
        refuse_score(field, line, index, r);
    }
    return x;
}

}  // namespace

// Flattened, so that finding the fields and reading the scores run as one loop.
__attribute__((flatten)) bool parse_class_line(std::string_view text, std::size_t line, bool first,
                                               Class_line& out, Homework& hw)
{
    const char* begin = text.data();
    const char* last = begin + text.size();
    if (begin != last && last[-1] == '\r') {
        --last;
    }
    // A byte-order mark is no part of the line, nor of its length.
    if (first && last - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
    }
    if (!line_fits(static_cast<std::size_t>(last - begin))) {
        throw line_too_long(line);
    }

    const char* p = begin;
    const std::string_view name = next_field(p, last);
    if (name.empty() || name.front() == '#') {
        return false;
    }
    check_name(name, line);

    const std::string_view midterm = next_field(p, last);
    if (midterm.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + " has no midterm score");
    }
    double m = 0;
    if (parse_score(midterm.data(), midterm.data() + midterm.size(), m) != Number_parse::ok) {
        refuse_midterm(midterm, p, last, line);
    }
    const std::string_view final = next_field(p, last);
    if (final.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + " has no final score");
    }
    const double f = score(final, line, 1);

    hw.scores.clear();
    hw.texts.clear();
    for (std::string_view field = next_field(p, last); !field.empty();
         field = next_field(p, last)) {
        hw.scores.push_back(score(field, line, hw.scores.size() + 2));
        hw.texts.push_back(field);
    }
    if (hw.scores.empty()) {
        throw Class_file_error(line, std::string(name), quoted(name) + ": " + kNoHomework);
    }
    out = Class_line{name, m, f, midterm, final};
    return true;
}

void parse_class(std::string_view text, std::vector<Student_info>& students)
{
    Homework homework;
    parse_class_lines(text, true, homework,
                      [&students](const Class_line& fields, const Homework& hw) {
                          Student_info& s = students.emplace_back();
                          try {
                              s.name.assign(fields.name.data(), fields.name.size());
                              s.midterm = fields.midterm;
                              s.final = fields.final;
                              s.homework.assign(hw.scores.begin(), hw.scores.end());
                          } catch (...) {
                              students.pop_back();
                              throw;
                          }
                      });
}

std::vector<Student_info> parse_class(std::string_view text)
{
    std::vector<Student_info> students;
    parse_class(text, students);
    return students;
}

}  // namespace fails_bench
