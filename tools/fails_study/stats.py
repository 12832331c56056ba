"""The statistics behind every comparison the study prints: the ratio of two medians with
a bootstrap interval, and a Mann-Whitney U test (Debian's python3-scipy)."""
import zlib

import numpy
from scipy import stats

ALPHA = 0.05


def compare(xs, ys, what):
    """The ratio of the medians of xs and ys, its 95% interval, and whether a U test tells
    the two apart: (ratio, low, high, distinguishable). what names the pair, and seeds the
    bootstrap, so that the same pair always gets the same interval."""
    seed = zlib.crc32(repr(what).encode())
    xs, ys = numpy.array(xs), numpy.array(ys)
    ratio = numpy.median(xs) / numpy.median(ys)
    result = stats.bootstrap((xs, ys), lambda a, b, axis: numpy.median(a, axis=axis) /
                             numpy.median(b, axis=axis), vectorized=True, paired=False,
                             confidence_level=0.95, n_resamples=4000, method="percentile",
                             random_state=numpy.random.default_rng(seed))
    low, high = result.confidence_interval
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return ratio, low, high, p < ALPHA and not (low <= 1 <= high)
