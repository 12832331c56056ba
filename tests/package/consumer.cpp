// Grades a two-student class with the library, as a user of the package would.
#include <fails_bench/class_file.h>
#include <fails_bench/grade.h>
#include <fails_bench/split_fails.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<Student_info> students = parse_class("Ann 90 80 70 60\nBob 40 50 30 20\n");
    const std::vector<Student_info> fails = split_fails(students);
    if (students.size() != 1 || fails.size() != 1 || fails[0].name != "Bob" ||
        grade(fails[0]) != 38) {
        std::cerr << "consumer: unexpected split\n";
        return EXIT_FAILURE;
    }
    std::cout << "consumer: " << fails[0].name << " fails with " << grade(fails[0]) << '\n';
    return EXIT_SUCCESS;
}
