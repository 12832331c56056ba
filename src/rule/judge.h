// judge: (placeholder of the engine's interface until it lands)
#ifndef FAILS_BENCH_SRC_RULE_JUDGE_H
#define FAILS_BENCH_SRC_RULE_JUDGE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fails_bench/rule.h"

namespace fails_bench {

struct Rule_cell {
    double value;
    std::string_view text;
    double maximum;
    std::string_view maximum_text;
};
struct Rule_cells {
    std::vector<std::vector<Rule_cell>> components;
};
struct Compiled_rule {
    Rule rule;
};
Compiled_rule compile_rule(const Rule& rule);
struct Rule_scratch {
    int unused = 0;
};
struct Rule_judgement {
    bool graded = false;
    bool passes = false;
    std::size_t letter = 0;
    std::size_t short_of = 0;
};
Rule_judgement judge_by_rule(const Compiled_rule& rule, Rule_cells& cells, Rule_scratch& scratch,
                             std::string& grade);
std::string why_ungraded(const Compiled_rule& rule, const Rule_judgement& j,
                         const Rule_cells& cells);

}  // namespace fails_bench

#endif
