// Runs one case of the cost study once, with callgrind counting only the split: the class
// is built, and copied into the method's container, and the result freed, with
// instrumentation off. Run it as
//   valgrind --tool=callgrind --instr-atstart=no split_instructions METHOD RECORD PASSING N
// where METHOD is one of methods.def, RECORD one of student, copy_only, flat72 and flat32,
// and PASSING none, half or all. It prints the number of failing students, and the
// element moves the model predicts for the vector methods, counted on this very class.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_class.h"
#include "cost_cases.h"
#include "fails_bench/Student_info.h"
#include "fails_bench/grade.h"

using namespace cost_study;
using namespace fails_bench;

namespace {

template <class Record>
std::size_t count(Method method, const std::vector<Student_info>& students)
{
    const std::vector<Record> records = as_records<Record>(students);
    return run_case(
        method, records, scatter_order(records.size()), [] { CALLGRIND_START_INSTRUMENTATION; },
        [] { CALLGRIND_STOP_INSTRUMENTATION; });
}

// The moves of records the model counts: front insertion moves every record present at
// each insertion, erasing moves every record behind the one erased.
unsigned long long model_moves(Method method, const std::vector<Student_info>& students)
{
    unsigned long long moves = 0;
    const unsigned long long n = students.size();
    unsigned long long inserted = 0;
    for (unsigned long long i = 0; i != n; ++i) {
        const bool fails = fgrade(students[i]);
        if (method == Method::extract_fails && !fails) {
            moves += n + inserted;
            ++inserted;
        } else if (method == Method::vector_erase && fails) {
            moves += n - 1 - i;
        }
    }
    return moves;
}

int usage()
{
    std::fputs(
        "usage: split_instructions METHOD RECORD PASSING N\n"
        "METHOD: as in bench/methods.def\n"
        "RECORD: student, copy_only, flat72 or flat32\n"
        "PASSING: none, half or all\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        return usage();
    }
    const std::string method_name = argv[1];
    const std::string record = argv[2];
    const std::string passing = argv[3];
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[4], &end, 10);
    if (*end != '\0' || (passing != "none" && passing != "half" && passing != "all")) {
        return usage();
    }
    int index = 0;
    while (index != std::end(kMethodNames) - std::begin(kMethodNames) &&
           method_name != kMethodNames[index]) {
        ++index;
    }
    if (index == std::end(kMethodNames) - std::begin(kMethodNames)) {
        return usage();
    }
    const auto method = static_cast<Method>(index);
    const double share = passing == "none" ? 0.0 : passing == "half" ? 0.5 : 1.0;
    const std::vector<Student_info> students = make_class(n, share);

    std::size_t fails = 0;
    if (record == "student") {
        fails = count<Student_info>(method, students);
    } else if (record == "copy_only") {
        fails = count<Copy_only>(method, students);
    } else if (record == "flat72") {
        fails = count<Flat72>(method, students);
    } else if (record == "flat32") {
        fails = count<Flat32>(method, students);
    } else {
        return usage();
    }
    std::printf("%zu failing of %lu; model moves %llu\n", fails, n, model_moves(method, students));
    return 0;
}
