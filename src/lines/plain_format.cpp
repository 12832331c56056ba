#include "lines/plain_format.h"

#include <string>
#include <vector>

#include "exact/number.h"
#include "exact/terms.h"
#include "fails_bench/class_file.h"
#include "fails_bench/printable.h"
#include "text/ascii_case.h"

namespace fails_bench {

namespace {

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
    const std::string lower = lowered(field.substr(0, 9));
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
                               score_name(0) + " " + quoted(field) + " is not a score",
                               Remedy::csv_form);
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

void skip_blanks(const char*& p, const char* last)
{
    while (p != last && is_blank(*p)) {
        ++p;
    }
}

// The score of the field at p, read whole as parse_score reads it, once the quick reading
// below has not taken it; p moves past the field.
__attribute__((noinline, cold)) double whole_field_score(const char*& p, const char* last,
                                                         std::size_t line, std::size_t index)
{
    const std::string_view field = next_field(p, last);
    if (index == 0) {
        double x = 0;
        if (parse_score(field.data(), field.data() + field.size(), x) != Number_parse::ok) {
            refuse_midterm(field, p, last, line);
        }
        return x;
    }
    return score(field, line, index);
}

// The score of the field that starts at p, a byte that is not blank; p moves past the
// field. The number is read once, as far as it goes: where a blank or the line's end
// follows it, it was the whole field.
inline double next_score(const char*& p, const char* last, std::size_t line, std::size_t index)
{
    // Most scores are short decimals, which read_number would read first and alone: such a
    // number is exact, and so is never a nonzero number read as zero.
    if (const Number_read quick = read_short_decimal(p, last);
        quick.end != p && (quick.end == last || is_blank(*quick.end))) {
        p = quick.end;
        return quick.value;
    }
    const Number_read r = read_number(p, last);
    if ((r.end == last || is_blank(*r.end)) && score_result(p, r) == Number_parse::ok) {
        p = r.end;
        return r.value;
    }
    return whole_field_score(p, last, line, index);
}

}  // namespace

// Flattened, so that finding the fields and reading the scores run as one loop.
__attribute__((flatten)) bool parse_class_line(std::string_view text, std::size_t line, bool first,
                                               Class_line& out, Homework& hw)
{
    text = frame_line(text, line, first);
    const char* const begin = text.data();
    const char* const last = begin + text.size();

    const char* p = begin;
    skip_blanks(p, last);
    // name_fault finds nothing in printable ASCII: only a name with some other byte, which
    // the scan notes as it goes, is looked at again.
    const char* const name_start = p;
    const auto printable_ascii = [](char c) {
        return static_cast<unsigned char>(c - '!') < static_cast<unsigned char>('~' - '!' + 1);
    };
    while (p != last && printable_ascii(*p)) {
        ++p;
    }
    // Anything but a blank or the line's end here is some other byte, and the name goes on.
    const bool other_bytes = p != last && !is_blank(*p);
    while (p != last && !is_blank(*p)) {
        ++p;
    }
    const std::string_view name(name_start, static_cast<std::size_t>(p - name_start));
    if (name.empty() || name.front() == '#') {
        return false;
    }
    if (other_bytes) {
        check_name(name, line);
    }

    skip_blanks(p, last);
    if (p == last) {
        throw Class_file_error(line, std::string(name), quoted(name) + " has no midterm score");
    }
    const char* const midterm_start = p;
    const double m = next_score(p, last, line, 0);
    const std::string_view midterm(midterm_start, static_cast<std::size_t>(p - midterm_start));
    skip_blanks(p, last);
    if (p == last) {
        throw Class_file_error(line, std::string(name), quoted(name) + " has no final score");
    }
    const char* const final_start = p;
    const double f = next_score(p, last, line, 1);
    const std::string_view final(final_start, static_cast<std::size_t>(p - final_start));

    hw.scores.clear();
    for (skip_blanks(p, last); p != last; skip_blanks(p, last)) {
        const char* const start = p;
        const double x = next_score(p, last, line, hw.scores.size() + 2);
        hw.scores.push_back(
            Typed_score{x, std::string_view(start, static_cast<std::size_t>(p - start))});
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
                              s.homework.clear();
                              for (const Typed_score& h : hw.scores) {
                                  s.homework.push_back(h.value);
                              }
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
