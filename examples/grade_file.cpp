// Grades a class file with the fails_bench library: first the whole class read into
// records, split and graded in double; then the same file through the library's exact,
// multi-threaded report, as grade_class prints it.
//
// Usage: grade_file CLASS_FILE
#include <fails_bench/class_file.h>
#include <fails_bench/class_grading.h>
#include <fails_bench/grade.h>
#include <fails_bench/split_fails.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: grade_file CLASS_FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        std::cerr << "grade_file: cannot read " << argv[1] << '\n';
        return 1;
    }

    try {
        // Records, for code that works on them: split_fails keeps both parts in order.
        std::vector<fails_bench::Student_info> students = fails_bench::parse_class(text);
        const std::vector<fails_bench::Student_info> fails = fails_bench::split_fails(students);
        std::cout << students.size() << " pass, " << fails.size() << " fail:\n";
        for (const fails_bench::Student_info& s : fails) {
            std::cout << "  " << s.name << " " << fails_bench::grade(s) << '\n';
        }

        // The report, exact and in name order, from any source of bytes.
        std::istringstream source(text);
        std::cout << "report:\n";
        fails_bench::grade_class_input(
            [&source](char* buf, std::size_t room) {
                source.read(buf, static_cast<std::streamsize>(room));
                return static_cast<std::size_t>(source.gcount());
            },
            [](std::string_view line) { std::cout << "  " << line; });
    } catch (const fails_bench::Class_file_error& e) {
        std::cerr << "grade_file: " << argv[1] << ":" << e.line << ": " << e.what() << '\n';
        return 1;
    }
    return EXIT_SUCCESS;
}
