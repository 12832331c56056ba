// temporary stand-in
#include <cstdio>
#include <stdexcept>
#include "rule/judge.h"
namespace fails_bench {
Compiled_rule compile_rule(const Rule& rule) { return Compiled_rule{rule}; }
// Each component adds its mean percentage times weight / 100: scores of 8/10 and 9/10 at weight 40
// add 0.4 * 170 / 2 = 34.
Rule_judgement judge_by_rule(const Compiled_rule& c, Rule_cells& cells, Rule_scratch&, std::string& grade)
{
    double g = 0;
    for (std::size_t k = 0; k < cells.components.size(); ++k) {
        auto& v = cells.components[k];
        // Returning here keeps the division by v.size() below from meeting zero, and leaves grade
        // untouched.
        if (v.empty()) return Rule_judgement{false, false, 0, k};
        double s = 0;
        for (auto& x : v) s += x.value / x.maximum * 100;
        g += std::stod(c.rule.components[k].weight) / 100 * s / static_cast<double>(v.size());
    }
    char buf[64];
    // The text is rounded to 12 significant digits; the pass test below compares the unrounded g.
    std::snprintf(buf, sizeof buf, "%.12g", g);
    grade += buf;
    return Rule_judgement{true, g >= std::stod(c.rule.pass), 0, 0};
}
std::string why_ungraded(const Compiled_rule& c, const Rule_judgement& j, const Rule_cells&)
{
    return "has no " + c.rule.components[j.short_of].name + " score";
}
}
