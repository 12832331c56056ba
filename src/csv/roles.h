// roles: the role each column of a CSV header takes, chosen by the titles' words and
// the options; what could be read two ways is refused, naming the columns, and what was
// taken on a guess is said.
#ifndef FAILS_BENCH_SRC_CSV_ROLES_H
#define FAILS_BENCH_SRC_CSV_ROLES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csv/row.h"
#include "fails_bench/grading_options.h"

namespace fails_bench {

struct Rule;

// The roles the columns take, once every rule and option has had its say.
struct Choice {
    std::vector<Column_role> roles;
    std::vector<std::string> notes;  // which column took which role, where it was a guess
    // For a maximum column, the score column whose maximum it holds; empty where none is.
    std::vector<std::size_t> maximum_of;
    // With a course's rule: each column's component, whether each component is a series,
    // and the maximum each column's header states (empty where it states none).
    std::vector<std::size_t> component_of;
    std::vector<unsigned char> series;
    std::vector<std::string> stated;
};

// Chooses each column's role from the header's fields, read at separator from text, the
// header line, at line. Throws Class_file_error, at line, for a header that lacks a column
// the grade needs, that could be read two ways, or that states a score column's maximum as
// another than 100.
Choice choose_roles(const std::vector<std::string>& headers, const Grading_options& options,
                    char separator, std::size_t line, std::string_view text);

// How many of a header's fields name a column the grade needs: the name, the midterm, the
// final, the homework, and under a rule the columns its components take.
std::size_t known_columns(const std::vector<std::string>& fields, const Rule* rule = nullptr);

// The separator as messages name it.
std::string separator_name(char separator);

}  // namespace fails_bench

#endif
