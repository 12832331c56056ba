// temporary stand-in
#include <cstdio>
#include <stdexcept>
#include "rule/judge.h"
namespace fails_bench {
Rule default_rule()
{
    Rule r;
    Rule_component m; m.name = "midterm"; m.weight = "20"; r.components.push_back(m);
    Rule_component f; f.name = "final"; f.weight = "40"; r.components.push_back(f);
    Rule_component h; h.name = "homework"; h.weight = "40"; h.summary = Summary::median; h.series = true; r.components.push_back(h);
    return r;
}
std::string rule_text(const Rule&) { return "stub\n"; }
Rule parse_rule(std::string_view text)
{
    Rule r;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        at = end + 1;
        char name[64], w[64], rest[64] = "";
        if (std::sscanf(line.c_str(), "%63s = %63[0-9.]%% %63s", name, w, rest) >= 2) {
            if (std::string(name) == "pass") { r.pass = w; continue; }
            Rule_component c; c.name = name; c.weight = w;
            if (std::string(rest) == "median") { c.summary = Summary::median; c.series = true; }
            r.components.push_back(c);
        }
    }
    return r;
}
Compiled_rule compile_rule(const Rule& rule) { return Compiled_rule{rule}; }
Rule_judgement judge_by_rule(const Compiled_rule& c, Rule_cells& cells, Rule_scratch&, std::string& grade)
{
    double g = 0;
    for (std::size_t k = 0; k < cells.components.size(); ++k) {
        auto& v = cells.components[k];
        if (v.empty()) return Rule_judgement{false, false, 0, k};
        double s = 0;
        for (auto& x : v) s += x.value / x.maximum * 100;
        g += std::stod(c.rule.components[k].weight) / 100 * s / static_cast<double>(v.size());
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", g);
    grade += buf;
    return Rule_judgement{true, g >= std::stod(c.rule.pass), 0, 0};
}
std::string why_ungraded(const Compiled_rule& c, const Rule_judgement& j, const Rule_cells&)
{
    return "has no " + c.rule.components[j.short_of].name + " score";
}
}
