/*
 * Stops middle_terms by exception when there is no homework, before it dereferences a score.
 */
#include "exact/terms.h"

#include <stdexcept>

namespace fails_bench {

void refuse_no_homework()
{
    throw std::domain_error(kNoHomework);
}

}  // namespace fails_bench
