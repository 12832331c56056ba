// The floor grade_class is measured against: a straightforward program that gives the same
// report for a well-formed class file, with no checks at all. Two threads each read half
// of the file in blocks into a reused buffer, grade each line as they cut it (the median
// found in place, the grade in double) and keep the failing students' lines; the two
// halves' lines are then sorted by name, stably, and written out.
// Usage: grade_floor FILE
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Fails {
    std::string text;
    std::vector<std::size_t> ends;  // each line's end in text; its name runs to a space
};

void grade_line(const char* p, const char* end, std::vector<double>& scores, Fails& out)
{
    while (p != end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    const char* const name = p;
    while (p != end && *p != ' ' && *p != '\t') {
        ++p;
    }
    if (name == p || *name == '#') {
        return;
    }
    const std::string_view n(name, static_cast<std::size_t>(p - name));
    scores.clear();
    while (p != end) {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\r')) {
            ++p;
        }
        if (p == end) {
            break;
        }
        double x = 0;
        p = fast_float::from_chars(p, end, x).ptr;
        scores.push_back(x);
    }
    double* const hw = scores.data() + 2;
    const std::size_t count = scores.size() - 2;
    std::nth_element(hw, hw + count / 2, hw + count);
    double median = hw[count / 2];
    if (count % 2 == 0) {
        median = (median + *std::max_element(hw, hw + count / 2)) / 2;
    }
    const double g = 0.2 * scores[0] + 0.4 * scores[1] + 0.4 * median;
    if (g < 60) {
        char buf[32];
        const char* const e =
            std::to_chars(buf, buf + sizeof buf, g, std::chars_format::general, 12).ptr;
        out.text += n;
        out.text += ' ';
        out.text.append(buf, static_cast<std::size_t>(e - buf));
        out.text += '\n';
        out.ends.push_back(out.text.size());
    }
}

// Grades the lines that start in [begin, end) of the file.
void grade_range(int fd, off_t begin, off_t end, Fails& out)
{
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    std::vector<char> buf(2 * kBlock);
    std::vector<double> scores;
    off_t pos = begin;
    std::size_t held = 0;
    bool skip_first = begin != 0;  // that line belongs to the range before
    off_t line_start = begin;
    for (;;) {
        if (buf.size() < held + kBlock) {
            buf.resize(held + kBlock);
        }
        const ssize_t n = pread(fd, buf.data() + held, kBlock, pos);
        const bool at_end = n <= 0;
        pos += n > 0 ? n : 0;
        const char* p = buf.data();
        const char* const last = p + held + (n > 0 ? n : 0);
        for (;;) {
            const auto* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
            if (nl == nullptr && !at_end) {
                break;
            }
            const char* const line_end = nl != nullptr ? nl : last;
            if (line_start >= end) {
                return;
            }
            if (!skip_first) {
                grade_line(p, line_end, scores, out);
            }
            skip_first = false;
            line_start += line_end - p + 1;
            p = line_end + 1;
            if (nl == nullptr) {
                return;
            }
        }
        held = static_cast<std::size_t>(last - p);
        std::memmove(buf.data(), p, held);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: grade_floor FILE\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    // The line that holds the middle byte goes to the first half.
    const off_t middle = st.st_size / 2 + 1;
    Fails halves[2];
    std::thread second(grade_range, fd, middle, st.st_size + 1, std::ref(halves[1]));
    grade_range(fd, 0, middle, halves[0]);
    second.join();

    // Sorted on the names' first eight bytes, then the rest, then their place.
    struct Line {
        std::uint64_t key;
        std::string_view name;
        std::string_view text;
        std::size_t place;
    };
    std::vector<Line> lines;
    for (const Fails& f : halves) {
        std::size_t start = 0;
        for (const std::size_t e : f.ends) {
            const std::string_view text(f.text.data() + start, e - start);
            const std::string_view name = text.substr(0, text.find(' '));
            std::uint64_t key = 0;
            for (std::size_t i = 0; i != 8; ++i) {
                key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
            }
            lines.push_back(Line{key, name, text, lines.size()});
            start = e;
        }
    }
    std::sort(lines.begin(), lines.end(), [](const Line& x, const Line& y) {
        if (x.key != y.key) {
            return x.key < y.key;
        }
        const int c = x.name.compare(y.name);
        return c != 0 ? c < 0 : x.place < y.place;
    });
    std::string out;
    out.reserve(1 << 16);
    for (const Line& line : lines) {
        out += line.text;
        if (out.size() >= (1 << 16) - 64) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
