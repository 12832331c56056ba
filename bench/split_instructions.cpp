// Runs one way of splitting a class once, with callgrind counting only the split: the
// class is built, and the result freed, with instrumentation off. Run it as
//   valgrind --tool=callgrind --instr-atstart=no split_instructions METHOD PASSING N
// where METHOD is one of the suite's (extract_fails, split_fails, deque_front_insert,
// list_erase, vector_erase) and PASSING is none, half or all.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "Student_info.h"
#include "bench_class.h"
#include "fails_iters.h"
#include "split_fails.h"
#include "split_methods.h"

namespace {

template <class Seq, class Split>
std::size_t count(const std::vector<Student_info>& records, Split split)
{
    Seq students(records.begin(), records.end());
    CALLGRIND_START_INSTRUMENTATION;
    const Seq fails = split(students);
    CALLGRIND_STOP_INSTRUMENTATION;
    return fails.size();
}

int usage()
{
    std::fputs(
        "usage: split_instructions METHOD PASSING N\n"
        "METHOD: extract_fails, split_fails, deque_front_insert, list_erase or vector_erase\n"
        "PASSING: none, half or all\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        return usage();
    }
    const std::string method = argv[1];
    const std::string passing = argv[2];
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[3], &end, 10);
    if (*end != '\0' || (passing != "none" && passing != "half" && passing != "all")) {
        return usage();
    }
    const double share = passing == "none" ? 0.0 : passing == "half" ? 0.5 : 1.0;
    const std::vector<Student_info> records = make_class(n, share);

    std::size_t fails = 0;
    if (method == "extract_fails") {
        fails = count<std::vector<Student_info>>(records, extract_fails);
    } else if (method == "split_fails") {
        fails = count<std::vector<Student_info>>(records, split_fails);
    } else if (method == "deque_front_insert") {
        fails = count<std::deque<Student_info>>(records, extract_fails_deque);
    } else if (method == "list_erase") {
        fails = count<std::list<Student_info>>(records, extract_fails_list);
    } else if (method == "vector_erase") {
        fails = count<std::vector<Student_info>>(records, extract_fails_erase);
    } else {
        return usage();
    }
    std::printf("%zu failing of %lu\n", fails, n);
    return 0;
}
