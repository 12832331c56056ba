// typed_score: a score as it was read, its value beside the text it was typed as, so that
// the two stay together in whatever order the scores are put.
#ifndef FAILS_BENCH_SRC_EXACT_TYPED_SCORE_H
#define FAILS_BENCH_SRC_EXACT_TYPED_SCORE_H

#include <string_view>

namespace fails_bench {

struct Typed_score {
    double value;
    std::string_view text;  // the whole text of a score that parse_score accepted
};

}  // namespace fails_bench

#endif
