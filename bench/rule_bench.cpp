// The time a student takes to be judged by a five-component course rule (judge_by_rule),
// beside the time today's fixed rule takes (grade_terms, judge and append_grade), on the same
// generated class, each student's grade appended as a report of every student writes it.
// Run side by side, in one process:
//   rule_bench --benchmark_filter=/1000000 --benchmark_repetitions=5
// The ratio of the two is the rule's cost over the fixed rule's.
//
// It times two internal modules, so it includes headers of src/, as no other benchmark does.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exact/exact_grade.h"
#include "exact/number.h"
#include "exact/terms.h"
#include "exact/typed_score.h"
#include "exact/verdict.h"
#include "rule/judge.h"

using namespace fails_bench;

namespace {

// A generated student: a midterm, a final, 1 to 10 homework scores, 3 to 5 quiz scores out
// of 10 and a project, each typed with up to two decimals, in that order in the class's
// scores from first on.
struct Student {
    std::uint32_t first;
    std::uint8_t homework;
    std::uint8_t quiz;
};

// Students enough that their scores (some 40 MB) stream from memory as a class's do; the
// judgements go round them.
constexpr std::size_t kDistinct = std::size_t{1} << 17;

struct Class {
    std::vector<std::string> texts;  // every score's text, reserved so that views stay put
    std::vector<Typed_score> scores;
    std::vector<Rule_cell> cells;  // the same scores with their maxima
    std::vector<Student> students;
};

Class make_class(std::size_t n)
{
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> homework(1, 10);
    std::uniform_int_distribution<int> quiz(3, 5);
    std::uniform_int_distribution<int> hundredths(0, 10000);
    std::uniform_int_distribution<int> decimals(0, 2);
    Class c;
    c.texts.reserve(n * 18);
    const auto score = [&](int most, std::string_view most_text) {
        const int d = decimals(rng);
        const int h = hundredths(rng) * most / 100;
        const int shown = d == 0 ? h / 100 * 100 : d == 1 ? h / 10 * 10 : h;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", d, shown / 100.0);
        c.texts.emplace_back(buf);
        const std::string& text = c.texts.back();
        double value = 0;
        parse_score(text.data(), text.data() + text.size(), value);
        c.scores.push_back(Typed_score{value, text});
        c.cells.push_back(Rule_cell{value, text, static_cast<double>(most), most_text});
    };
    c.students.resize(n);
    for (Student& s : c.students) {
        s.first = static_cast<std::uint32_t>(c.scores.size());
        s.homework = static_cast<std::uint8_t>(homework(rng));
        s.quiz = static_cast<std::uint8_t>(quiz(rng));
        score(100, "100");
        score(100, "100");
        for (int k = 0; k != s.homework; ++k) {
            score(100, "100");
        }
        for (int k = 0; k != s.quiz; ++k) {
            score(10, "10");
        }
        score(100, "100");
    }
    return c;
}

const Class& shared_class()
{
    static const Class made = make_class(kDistinct);
    return made;
}

Rule_component part(const char* name, const char* weight, Summary summary = Summary::mean)
{
    Rule_component c;
    c.name = name;
    c.weight = weight;
    c.summary = summary;
    return c;
}

// midterm 20%, final 30%, the median homework 30%, the mean quiz out of 10 with its lowest
// dropped 10%, the project 10%; pass at 60, five letters.
Rule five_components()
{
    Rule r;
    r.components = {part("midterm", "20"), part("final", "30"),
                    part("homework", "30", Summary::median), part("quiz", "10"),
                    part("project", "10")};
    r.components[2].series = true;
    r.components[3].series = true;
    r.components[3].drop = 1;
    r.components[3].out_of = "10";
    r.letters = {{"A", "90"}, {"B", "80"}, {"C", "70"}, {"D", "60"}, {"F", "0"}};
    return r;
}

void BM_FixedRule(benchmark::State& state)
{
    const Class& c = shared_class();
    const auto judged = static_cast<std::size_t>(state.range(0));
    std::vector<Typed_score> homework;
    Exact_grade exact;
    std::string report;
    for (auto _ : state) {
        report.clear();
        for (std::size_t i = 0; i != judged; ++i) {
            const Student& s = c.students[i % kDistinct];
            const Typed_score* const at = c.scores.data() + s.first;
            homework.assign(at + 2, at + 2 + s.homework);
            const Grade_terms t = grade_terms(at[0].value, at[1].value, homework.data(),
                                              homework.data() + homework.size());
            const Typed_scores typed{at[0].text, at[1].text, &homework};
            const Verdict v = judge(t, exact, &typed);
            append_grade(report, t, v, exact, &typed);
            report += v.fails ? 'f' : 'p';
        }
        benchmark::DoNotOptimize(report.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FiveComponentRule(benchmark::State& state)
{
    const Class& c = shared_class();
    const auto judged = static_cast<std::size_t>(state.range(0));
    const Compiled_rule rule = compile_rule(five_components());
    Rule_cells cells;
    cells.components.resize(5);
    Rule_scratch scratch;
    std::string report;
    for (auto _ : state) {
        report.clear();
        for (std::size_t i = 0; i != judged; ++i) {
            const Student& s = c.students[i % kDistinct];
            const Rule_cell* at = c.cells.data() + s.first;
            const std::size_t counts[] = {1, 1, s.homework, s.quiz, 1};
            for (std::size_t k = 0; k != 5; ++k) {
                cells.components[k].assign(at, at + counts[k]);
                at += counts[k];
            }
            const Rule_judgement j = judge_by_rule(rule, cells, scratch, report);
            report += j.passes ? 'p' : 'f';
            report += rule.rule.letters[j.letter].letter;
        }
        benchmark::DoNotOptimize(report.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One hostile student, its scores as std::int64_t as a line may be (1 MiB), aimed at the pass mark:
//   0: a midterm of 7% out of 7, "60.000...0001" with 500,000 zeros: the grade is a hair
//      above 60;
//   1: the same with "59.999...9", 500,000 nines: a failing grade printed with every digit;
//   2: a quiz of 7% out of 7 that drops its lowest, 150,000 scores of "60" and one of
//      "60.000...0001" with 600,000 zeros: the exact choice among equal shares.
// What one such student costs, judged exactly, is the time of one iteration.
void BM_HostileStudent(benchmark::State& state)
{
    Rule r;
    r.components = {part("midterm", "7"), part("final", "93")};
    r.components[0].out_of = "7";
    std::vector<std::string> texts;
    constexpr std::string_view kSeven = "7";
    constexpr std::string_view kHundred = "100";
    const std::string zero = "0";
    Rule_cells cells;
    cells.components.resize(2);
    const auto add = [&](std::size_t c, const std::string& text, double most,
                         std::string_view most_text) {
        double value = 0;
        parse_score(text.data(), text.data() + text.size(), value);
        cells.components[c].push_back(Rule_cell{value, text, most, most_text});
    };
    switch (state.range(0)) {
        case 0:
            texts.push_back("60." + std::string(500000, '0') + "1");
            break;
        case 1:
            texts.push_back("59." + std::string(500000, '9'));
            break;
        default:
            r.components[0].series = true;
            r.components[0].drop = 1;
            texts.assign(150000, "60");
            texts.push_back("60." + std::string(600000, '0') + "1");
            break;
    }
    for (const std::string& text : texts) {
        add(0, text, 7, kSeven);
    }
    add(1, zero, 100, kHundred);
    const Compiled_rule rule = compile_rule(r);
    Rule_scratch scratch;
    std::string grade;
    for (auto _ : state) {
        grade.clear();
        const Rule_judgement j = judge_by_rule(rule, cells, scratch, grade);
        benchmark::DoNotOptimize(j);
    }
    state.counters["printed_bytes"] = static_cast<double>(grade.size());
}

}  // namespace

BENCHMARK(BM_FixedRule)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveComponentRule)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileStudent)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
