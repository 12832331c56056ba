#include "class_file.h"

#include <fast_float/fast_float.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "number_text.h"
#include "printable.h"

namespace {

constexpr std::size_t kBlock = std::size_t{256} << 10;

// The state of one reading: where the input is and what it goes into.
struct Reader {
    std::vector<Student_info>& students;
    std::vector<double>& scores;  // reused for every line, so a record costs one allocation
    std::size_t& line;            // the number of the last line begun
    std::size_t& consumed;        // bytes of input read so far
    std::size_t expected;         // bytes the whole input is expected to hold, 0 if unknown
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string quoted(std::string_view field)
{
    return "'" + printable(field) + "'";
}

std::string line_too_long()
{
    return "line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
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
                                                               std::size_t line, std::size_t index)
{
    double x = 0;
    const char* const why =
        parse_number(field.data(), field.data() + field.size(), x) == Number_parse::out_of_range
            ? " is out of range"
            : " is not a score";
    throw Class_file_error(line, std::string(field), score_name(index) + " " + quoted(field) + why);
}

double score(std::string_view field, std::size_t line, std::size_t index)
{
    const char* const first = field.data();
    const char* const last = first + field.size();
    // Most scores take fast_float's plain path; a leading plus, a word such as "inf" and
    // every refusal go through parse_number, which holds the whole rule.
    double x = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(first, last, x);
    if (r.ec == std::errc() && r.ptr == last && std::isfinite(x)) {
        return x;
    }
    if (parse_number(first, last, x) != Number_parse::ok) {
        refuse_score(field, line, index);
    }
    return x;
}

// Makes room for one more record. When the input's size is known, the room is taken
// from the share of it read so far, so that a large class is not copied into buffers
// twice its size as it grows.
void make_room(Reader& r)
{
    std::vector<Student_info>& s = r.students;
    if (s.size() != s.capacity()) {
        return;
    }
    std::size_t room = 2 * s.size() + 16;
    if (s.size() >= 1024 && r.expected > r.consumed && r.consumed != 0) {
        const double per_byte = static_cast<double>(s.size()) / static_cast<double>(r.consumed);
        const auto estimate =
            static_cast<std::size_t>(per_byte * static_cast<double>(r.expected) * 1.03) + 64;
        room = std::max(estimate, s.size() + s.size() / 8 + 64);
    }
    s.reserve(room);
}

// Reads one line, without its LF. Flattened, so that finding the fields and reading the
// scores run as one loop.
__attribute__((flatten)) void parse_line(Reader& r, const char* first, const char* last)
{
    ++r.line;
    r.consumed += static_cast<std::size_t>(last - first) + 1;
    if (first != last && last[-1] == '\r') {
        --last;
    }
    if (static_cast<std::size_t>(last - first) > kMaxLineBytes) {
        throw Class_file_error(r.line, "", line_too_long());
    }
    if (r.line == 1 && last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) {
        first += 3;
    }

    const char* p = first;
    const std::string_view name = next_field(p, last);
    if (name.empty() || name.front() == '#') {
        return;
    }
    const auto control = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    };
    if (std::any_of(name.begin(), name.end(), control)) {
        throw Class_file_error(r.line, std::string(name),
                               "the name " + quoted(name) + " holds a control character");
    }

    const std::string_view midterm = next_field(p, last);
    if (midterm.empty()) {
        throw Class_file_error(r.line, std::string(name), quoted(name) + " has no midterm score");
    }
    const double m = score(midterm, r.line, 0);
    const std::string_view final = next_field(p, last);
    if (final.empty()) {
        throw Class_file_error(r.line, std::string(name), quoted(name) + " has no final score");
    }
    const double f = score(final, r.line, 1);

    r.scores.clear();
    for (std::string_view field = next_field(p, last); !field.empty();
         field = next_field(p, last)) {
        r.scores.push_back(score(field, r.line, r.scores.size() + 2));
    }
    if (r.scores.empty()) {
        throw Class_file_error(r.line, std::string(name),
                               quoted(name) + ": student has done no homework");
    }

    make_room(r);
    Student_info& s = r.students.emplace_back();
    try {
        s.name.assign(name.data(), name.size());
        s.midterm = m;
        s.final = f;
        s.homework.assign(r.scores.begin(), r.scores.end());
    } catch (...) {
        r.students.pop_back();
        throw;
    }
}

// Reads every whole line of [first, last), and the rest too when the input ends there;
// returns where the unread rest begins.
const char* parse_lines(Reader& r, const char* first, const char* last, bool at_end)
{
    while (first != last) {
        const auto* newline = static_cast<const char*>(
            std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
        if (newline == nullptr) {
            if (!at_end) {
                return first;
            }
            parse_line(r, first, last);
            return last;
        }
        parse_line(r, first, newline);
        first = newline + 1;
    }
    return first;
}

}  // namespace

void parse_class(std::string_view text, std::vector<Student_info>& students)
{
    std::vector<double> scores;
    std::size_t line = 0;
    std::size_t consumed = 0;
    Reader r{students, scores, line, consumed, text.size()};
    parse_lines(r, text.data(), text.data() + text.size(), true);
}

std::vector<Student_info> parse_class(std::string_view text)
{
    std::vector<Student_info> students;
    parse_class(text, students);
    return students;
}

Class_reader class_reader(int fd)
{
    Class_reader r;
    r.fd = fd;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) {
            r.expected = static_cast<std::size_t>(st.st_size - at);
        }
    }
    // Room for the longest line with its CRLF, and a block to read after it.
    r.buffer.resize(kMaxLineBytes + 2 + kBlock);
    return r;
}

namespace {

bool read_block(Class_reader& cr, Reader& r)
{
    if (cr.ended) {
        return false;
    }
    for (;;) {
        const ssize_t n = ::read(cr.fd, cr.buffer.data() + cr.held, cr.buffer.size() - cr.held);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        const char* const first = cr.buffer.data();
        const char* const last = first + cr.held + static_cast<std::size_t>(n);
        const char* const rest = parse_lines(r, first, last, n == 0);
        if (n == 0) {
            cr.ended = true;
            cr.held = 0;
            return true;
        }
        cr.held = static_cast<std::size_t>(last - rest);
        // A CR may still be waiting for its LF.
        if (cr.held > kMaxLineBytes + 1) {
            throw Class_file_error(cr.line + 1, "", line_too_long());
        }
        std::memmove(cr.buffer.data(), rest, cr.held);
        if (rest != first) {
            return true;
        }
    }
}

}  // namespace

bool read_class_block(Class_reader& cr, std::vector<Student_info>& students)
{
    // No estimate from the input's size: students holds one block, not the class.
    Reader r{students, cr.scores, cr.line, cr.consumed, 0};
    return read_block(cr, r);
}

std::vector<Student_info> read_class(int fd)
{
    Class_reader cr = class_reader(fd);
    std::vector<Student_info> students;
    Reader r{students, cr.scores, cr.line, cr.consumed, cr.expected};
    while (read_block(cr, r)) {
    }
    return students;
}
