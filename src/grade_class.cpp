// grade_class: reads a class from a file or standard input and reports its failing students.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Student_info.h"
#include "fails_iters.h"
#include "grade.h"

namespace {

constexpr const char* kUsage =
    "Usage: grade_class [FILE]\n"
    "Reads student records (name, midterm, final, then homework scores) from FILE,\n"
    "or from standard input when FILE is absent or -, and prints each failing\n"
    "student's name and grade, in name order.\n";

std::runtime_error input_error(const std::string& where, const std::string& what)
{
    return std::runtime_error(where + ": " + what);
}

std::string describe(std::vector<Student_info>::size_type position, const std::string& name)
{
    return "record " + std::to_string(position) + " (" + name + ")";
}

// Reads every record, refusing input that stops being readable before its end.
std::vector<Student_info> read_class(std::istream& in, const std::string& source)
{
    std::vector<Student_info> students;
    for (;;) {
        // A fresh record each time: an empty name after a failed read means that no
        // name was left to read, so the input ended cleanly between records.
        Student_info s;
        if (read(in, s)) {
            students.push_back(std::move(s));
            continue;
        }
        if (in.bad()) {
            throw input_error(source, "read error");
        }
        if (s.name.empty()) {
            return students;
        }
        const std::string where = describe(students.size() + 1, s.name);
        if (in.eof()) {
            throw input_error(
                source, "input ends inside " + where + ": expected a midterm and a final score");
        }
        throw input_error(source, where + ": the midterm and final scores must be numbers");
    }
}

// Refuses a class in which some student cannot be graded, naming the first of them.
void check_homework(const std::vector<Student_info>& students, const std::string& source)
{
    for (std::vector<Student_info>::size_type i = 0; i != students.size(); ++i) {
        if (students[i].homework.empty()) {
            throw input_error(source,
                              describe(i + 1, students[i].name) + ": student has done no homework");
        }
    }
}

int report(std::istream& in, const std::string& source)
{
    std::vector<Student_info> students = read_class(in, source);
    check_homework(students, source);

    // Stable, so that students who share a name keep their input order.
    std::stable_sort(students.begin(), students.end(), compare);
    const std::vector<Student_info> fails = extract_fails(students);

    for (const Student_info& s : fails) {
        const double g = grade(s);
        std::cout << s.name << " " << g << '\n';
    }
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        const int saved = errno;
        std::cerr << "grade_class: cannot write the report to standard output";
        if (saved != 0) {
            std::cerr << ": " << std::strerror(saved);
        }
        std::cerr << '\n';
        return 1;
    }
    return 0;
}

int usage_error(const std::string& what)
{
    std::cerr << "grade_class: " << what << "\n" << kUsage;
    return 2;
}

int run(int argc, char* argv[])
{
    std::vector<std::string> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--help") {
            std::cout << kUsage;
            return std::cout.flush() ? 0 : 1;
        }
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() > 1) {
        return usage_error("more than one FILE given");
    }

    if (files.empty() || files[0] == "-") {
        return report(std::cin, "standard input");
    }

    const std::string& path = files[0];
    std::ifstream file(path);
    if (!file) {
        throw input_error("cannot open '" + path + "'", std::strerror(errno));
    }
    // A directory opens, but reading it fails in a way a stream reports as an empty file.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw input_error("cannot read '" + path + "'", std::strerror(EISDIR));
    }
    return report(file, path);
}

}  // namespace

int main(int argc, char* argv[])
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "grade_class: " << e.what() << '\n';
        return 1;
    }
}
