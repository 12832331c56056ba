#include "class_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "number_text.h"
#include "printable.h"

namespace {

struct Reader {
    std::vector<Student_info> students;
    std::vector<double> scores;  // reused for every line, so a record costs one allocation
    std::size_t line = 0;        // the number of the last line begun
    std::size_t consumed = 0;    // bytes of input parsed so far
    std::size_t expected = 0;    // bytes the whole input is expected to hold, 0 if unknown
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

double score(std::string_view field, std::size_t line, const std::string& what)
{
    double x = 0;
    switch (parse_number(field.data(), field.data() + field.size(), x)) {
        case Number_parse::ok:
            return x;
        case Number_parse::out_of_range:
            throw Class_file_error(line, std::string(field),
                                   what + " " + quoted(field) + " is out of range");
        case Number_parse::invalid:
            break;
    }
    throw Class_file_error(line, std::string(field),
                           what + " " + quoted(field) + " is not a score");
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

// Reads one line, without its LF.
void parse_line(Reader& r, const char* first, const char* last)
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
    const double m = score(midterm, r.line, "the midterm");
    const std::string_view final = next_field(p, last);
    if (final.empty()) {
        throw Class_file_error(r.line, std::string(name), quoted(name) + " has no final score");
    }
    const double f = score(final, r.line, "the final");

    r.scores.clear();
    for (std::string_view field = next_field(p, last); !field.empty();
         field = next_field(p, last)) {
        r.scores.push_back(
            score(field, r.line, "homework score " + std::to_string(r.scores.size() + 1)));
    }
    if (r.scores.empty()) {
        throw Class_file_error(r.line, std::string(name),
                               quoted(name) + ": student has done no homework");
    }

    make_room(r);
    r.students.push_back(Student_info{std::string(name), m, f,
                                      std::vector<double>(r.scores.begin(), r.scores.end())});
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

std::vector<Student_info> parse_class(std::string_view text)
{
    Reader r;
    r.expected = text.size();
    parse_lines(r, text.data(), text.data() + text.size(), true);
    return std::move(r.students);
}

std::vector<Student_info> read_class(int fd)
{
    Reader r;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) {
            r.expected = static_cast<std::size_t>(st.st_size - at);
        }
    }

    // Room for the longest line with its CRLF, and a block to read after it.
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    std::vector<char> buf(kMaxLineBytes + 2 + kBlock);
    std::size_t held = 0;  // bytes of an unfinished line at the front of buf
    for (;;) {
        const ssize_t n = ::read(fd, buf.data() + held, buf.size() - held);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        const char* const first = buf.data();
        const char* const last = first + held + static_cast<std::size_t>(n);
        const char* const rest = parse_lines(r, first, last, n == 0);
        if (n == 0) {
            return std::move(r.students);
        }
        held = static_cast<std::size_t>(last - rest);
        // A CR may still be waiting for its LF.
        if (held > kMaxLineBytes + 1) {
            throw Class_file_error(r.line + 1, "", line_too_long());
        }
        std::memmove(buf.data(), rest, held);
    }
}
