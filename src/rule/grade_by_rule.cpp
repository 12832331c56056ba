/*
 * Grades one student from scores given as text. The rule is compiled, each score is paired with
 * its maximum in a cell, and judge_by_rule works on those cells; its judgement is then turned into
 * a pass, a letter and a printed grade, or into the reason there is no grade.
 */
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exact/number.h"
#include "fails_bench/rule.h"
#include "rule/judge.h"
#include "text/line_frame.h"

namespace fails_bench {

namespace {

// Throws std::invalid_argument on any parse result but ok; what opens the message, so it names the
// score or maximum at fault.
double number_of(std::string_view text, const std::string& what)
{
    double x = 0;
    if (parse_score(text.data(), text.data() + text.size(), x) != Number_parse::ok) {
        throw std::invalid_argument(what + " is not a number: " + fails_bench::quoted(text));
    }
    return x;
}

}  // namespace

Rule_grade grade_by_rule(const Rule& rule, const std::vector<std::vector<Rule_score>>& scores)
{
    // Scores are matched to components by position, and the loop below indexes both with c, so the
    // counts must agree first.
    if (scores.size() != rule.components.size()) {
        throw std::invalid_argument("the rule has " + std::to_string(rule.components.size()) +
                                    " components, and the scores are given for " +
                                    std::to_string(scores.size()));
    }
    const Compiled_rule compiled = compile_rule(rule);
    Rule_cells cells;
    cells.components.resize(scores.size());
    for (std::size_t c = 0; c != scores.size(); ++c) {
        const Rule_component& component = rule.components[c];
        for (const Rule_score& score : scores[c]) {
            // A column states no maximum: the component's out of, or else 100.
            std::string_view maximum = score.maximum;
            if (maximum.empty()) {
                maximum = component.out_of.empty() ? std::string_view("100") : component.out_of;
            }
            const double value = number_of(score.score, "a score of " + component.name);
            const double most = number_of(maximum, "a maximum of " + component.name);
            // Negated so that a NaN would be refused along with zero and negative maxima.
            if (!(most > 0)) {
                throw std::invalid_argument("a maximum of " + component.name +
                                            " is not above 0: " + fails_bench::quoted(maximum));
            }
            // The text goes along with the double because the exact path works from scores as
            // typed. A score of 30 with no maximum, under an out of of 40, becomes the share 100 *
            // 30 / 40 = 75.
            cells.components[c].push_back(Rule_cell{value, score.score, most, maximum});
        }
    }
    Rule_scratch scratch;
    Rule_grade result;
    const Rule_judgement j = judge_by_rule(compiled, cells, scratch, result.grade);
    result.graded = j.graded;
    // Here j.short_of is the first component with too few scores, and passes and letter have not
    // been decided.
    if (!j.graded) {
        result.why = why_ungraded(compiled, j, cells);
        return result;
    }
    result.passes = j.passes;
    // compile_rule makes one cut-off per letter in the same order, so j.letter indexes the letters
    // too; without letters it stays 0 and would index an empty list.
    if (!rule.letters.empty()) {
        result.letter = rule.letters[j.letter].letter;
    }
    return result;
}

}  // namespace fails_bench
