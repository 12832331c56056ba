// The floor grade_class is measured against: a straightforward program that gives the same
// report for a well-formed class file, with no checks at all, made as fast as plain code
// makes it. Two threads each read half of the file in blocks into a reused buffer, grade
// each line as they cut it (each score read once where it starts, the median found in
// place, the grade in double) and keep the failing students' lines, which each then sorts
// by name, stably; the two halves are merged as they are written out.
// Usage: grade_floor FILE
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A failing student's line in its half's text: where it starts, how long its name is and
// how long the whole line is, and the name's first eight bytes, big-endian, which order
// most lines alone.
struct Line {
    std::uint64_t key;
    std::uint32_t start;
    std::uint32_t name_size;
    std::uint32_t size;
};

struct Fails {
    std::string text;
    std::vector<Line> lines;
};

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads the number at p. A score of at most 15 digits is m / 10^k, m and 10^k exact in a
// double, so that one division rounds it as fast_float would; others go to fast_float.
const char* read_score(const char* p, const char* end, double& x)
{
    const char* q = p + (*p == '-' ? 1 : 0);
    std::uint64_t m = 0;
    const char* const digits = q;
    for (; q != end && static_cast<unsigned>(*q - '0') < 10; ++q) {
        m = 10 * m + static_cast<unsigned>(*q - '0');
    }
    std::ptrdiff_t count = q - digits;
    std::ptrdiff_t fraction = 0;
    if (q != end && *q == '.') {
        const char* const point = ++q;
        for (; q != end && static_cast<unsigned>(*q - '0') < 10; ++q) {
            m = 10 * m + static_cast<unsigned>(*q - '0');
        }
        fraction = q - point;
        count += fraction;
    }
    if (count == 0 || count > 15 || (q != end && (*q == 'e' || *q == 'E'))) {
        return fast_float::from_chars(p, end, x).ptr;
    }
    x = static_cast<double>(static_cast<std::int64_t>(m)) / kPowers[fraction];
    x = *p == '-' ? -x : x;
    return q;
}

// Writes g as to_chars writes it to 12 significant digits: its double scaled to twelve
// digits before the point and rounded, where that scaling, rounding once by at most u of
// its size, cannot have crossed a half; to_chars itself otherwise.
char* write_grade(char* buf, char* last, double g)
{
    constexpr double u = std::numeric_limits<double>::epsilon() / 2;
    if (g >= 1 && g < 1e12) {
        int first = 0;
        while (first != 11 && g >= kPowers[first + 1]) {
            ++first;
        }
        const double scaled = g * kPowers[11 - first];
        // Nearest, ties to even: below 2^52, adding 2^52 leaves no bit below the units.
        constexpr double kUnitsOnly = 4503599627370496.0;
        const double rounded = (scaled + kUnitsOnly) - kUnitsOnly;
        if (0.5 - std::fabs(scaled - rounded) > 2 * u * scaled && rounded < 1e12) {
            char digits[12];
            auto whole = static_cast<std::uint64_t>(rounded);
            for (int i = 12; i-- != 0; whole /= 10) {
                digits[i] = static_cast<char>('0' + whole % 10);
            }
            int size = 12;
            while (digits[size - 1] == '0') {
                --size;
            }
            char* p = buf;
            for (int i = 0; i != size; ++i) {
                if (i == first + 1) {
                    *p++ = '.';
                }
                *p++ = digits[i];
            }
            for (int i = size; i <= first; ++i) {
                *p++ = '0';
            }
            return p;
        }
    }
    return std::to_chars(buf, last, g, std::chars_format::general, 12).ptr;
}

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
    for (;;) {
        while (p != end && is_blank(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        double x = 0;
        const char* const next = read_score(p, end, x);
        p = next != p ? next : p + 1;  // no checks, but no endless loop on a stray byte
        scores.push_back(x);
    }
    double* const hw = scores.data() + 2;
    const std::size_t count = scores.size() - 2;
    std::sort(hw, hw + count);
    double median = hw[count / 2];
    if (count % 2 == 0) {
        median = (median + hw[count / 2 - 1]) / 2;
    }
    const double g = 0.2 * scores[0] + 0.4 * scores[1] + 0.4 * median;
    if (g < 60) {
        char buf[32];
        const char* const e = write_grade(buf, buf + sizeof buf, g);
        std::uint64_t key = 0;
        for (std::size_t i = 0; i != 8; ++i) {
            key = key << 8 | (i < n.size() ? static_cast<unsigned char>(n[i]) : 0U);
        }
        const std::size_t start = out.text.size();
        out.text += n;
        out.text += ' ';
        out.text.append(buf, static_cast<std::size_t>(e - buf));
        out.text += '\n';
        out.lines.push_back(Line{key, static_cast<std::uint32_t>(start),
                                 static_cast<std::uint32_t>(n.size()),
                                 static_cast<std::uint32_t>(out.text.size() - start)});
    }
}

std::string_view name_of(const Fails& f, const Line& line)
{
    return {f.text.data() + line.start, line.name_size};
}

// Whether x's name comes before y's; names hold no NUL, so equal keys with a NUL in them
// are equal names.
bool name_before(const Fails& xf, const Line& x, const Fails& yf, const Line& y)
{
    if (x.key != y.key) {
        return x.key < y.key;
    }
    return (x.key & 0xFF) != 0 && name_of(xf, x) < name_of(yf, y);
}

// Grades the lines that start in [begin, end) of the file, then puts its failing students
// in name order, stably.
void grade_range(int fd, off_t begin, off_t end, Fails& out)
{
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    std::vector<char> buf(2 * kBlock);
    std::vector<double> scores;
    // Room for the most the range can give, taken once: the report's text is no longer than
    // the range's, and a line holds at least eight bytes. Pages never written are never
    // touched, and nothing is copied as the report grows.
    const auto range = static_cast<std::size_t>(end - begin);
    out.text.reserve(range);
    out.lines.reserve(range / 8 + 1);
    off_t pos = begin;
    std::size_t held = 0;
    bool skip_first = begin != 0;  // that line belongs to the range before
    off_t line_start = begin;
    for (bool done = false;;) {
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
                done = true;
                break;
            }
            if (!skip_first) {
                grade_line(p, line_end, scores, out);
            }
            skip_first = false;
            line_start += line_end - p + 1;
            p = line_end + 1;
            if (nl == nullptr) {
                done = true;
                break;
            }
        }
        if (done) {
            break;
        }
        held = static_cast<std::size_t>(last - p);
        std::memmove(buf.data(), p, held);
    }
    // Lines were added in file order, so their starts break ties between equal names.
    std::sort(out.lines.begin(), out.lines.end(), [&out](const Line& x, const Line& y) {
        if (name_before(out, x, out, y)) {
            return true;
        }
        return !name_before(out, y, out, x) && x.start < y.start;
    });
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

    // The halves merged, the first half's line first between equal names.
    std::string out;
    out.reserve(1 << 16);
    const Line* x = halves[0].lines.data();
    const Line* const x_end = x + halves[0].lines.size();
    const Line* y = halves[1].lines.data();
    const Line* const y_end = y + halves[1].lines.size();
    while (x != x_end || y != y_end) {
        const bool from_second =
            x == x_end || (y != y_end && name_before(halves[1], *y, halves[0], *x));
        const Fails& f = halves[from_second ? 1 : 0];
        const Line& line = from_second ? *y++ : *x++;
        out.append(f.text.data() + line.start, line.size);
        if (out.size() >= (1 << 16) - 64) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
