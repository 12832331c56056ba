// Grades a two-student class with the library, as a user of the package would, beside
// functions of its own that share the library's names: everything the library defines is
// in namespace fails_bench, so neither the compiler nor the linker may mix them up.
#include <fails_bench/class_file.h>
#include <fails_bench/grade.h>
#include <fails_bench/median.h>
#include <fails_bench/split_fails.h>

#include <cstdlib>
#include <iostream>
#include <istream>
#include <string>
#include <vector>

struct Student_info {
    std::string name;
};

// The user's own: a "median" that is not one, so that a mix-up shows.
double median(std::vector<double> vec)
{
    return vec.empty() ? -1 : vec.front();
}

double grade(double midterm, double final, double homework)
{
    return midterm + final + homework;
}

bool compare(const Student_info& x, const Student_info& y)
{
    return x.name > y.name;
}

std::istream& read(std::istream& is, Student_info& s)
{
    return is >> s.name;
}

int main()
{
    std::vector<fails_bench::Student_info> students =
        fails_bench::parse_class("Ann 90 80 70 60 50\nBob 40 50 30 20 10\n");
    const std::vector<fails_bench::Student_info> fails = fails_bench::split_fails(students);
    const bool library_right = students.size() == 1 && fails.size() == 1 &&
                               fails[0].name == "Bob" && fails_bench::grade(fails[0]) == 36 &&
                               fails_bench::median({3, 1, 2}) == 2;
    const bool own_right = median({3, 1, 2}) == 3 && grade(1, 2, 3) == 6 &&
                           compare(Student_info{"b"}, Student_info{"a"});
    if (!library_right || !own_right) {
        std::cerr << "consumer: the library's functions and the consumer's own got mixed up\n";
        return EXIT_FAILURE;
    }
    std::cout << "consumer: " << fails[0].name << " fails with " << fails_bench::grade(fails[0])
              << '\n';
    return EXIT_SUCCESS;
}
