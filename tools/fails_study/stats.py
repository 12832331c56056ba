"""The statistics behind every comparison the study prints: each case summarised by the least
of its times, the ratio of two such minima with a bootstrap interval, and a Mann-Whitney U
test (Debian's python3-scipy).

The least time of a case is what a rerun on a busy machine reproduces best: other work on
the machine only ever adds to a case's time, so the fastest repetition is the one it
disturbed least (Chen and Revels' study of noisy machines, behind Julia's BenchmarkTools).
docs/cost_study.md measures this against the median."""
import zlib

import numpy
from scipy import stats

ALPHA = 0.05
ESTIMATOR = numpy.min


def _min_ratio(a, b, axis):
    return numpy.min(a, axis=axis) / numpy.min(b, axis=axis)


def _seed(what):
    return numpy.random.default_rng(zlib.crc32(repr(what).encode()))


def compare(xs, ys, what):
    """The ratio of the least of xs to the least of ys, its 95% interval, and whether a U
    test tells the two apart: (ratio, low, high, distinguishable). what names the pair, and
    seeds the bootstrap, so that the same pair always gets the same interval."""
    xs, ys = numpy.array(xs), numpy.array(ys)
    ratio = numpy.min(xs) / numpy.min(ys)
    result = stats.bootstrap((xs, ys), _min_ratio, vectorized=True, paired=False,
                             confidence_level=0.95, n_resamples=4000, method="percentile",
                             random_state=_seed(what))
    low, high = result.confidence_interval
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return ratio, low, high, p < ALPHA and not (low <= 1 <= high)


def compare_medians(xs, ys, what):
    """compare, by the medians of xs and ys: for grade_class's wall times, whole runs of
    programs that hyperfine times on the wall clock, where a run's waits count too."""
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


def compare_ratios(first, second, what):
    """Whether the ratio of two cases in one run differs from the same ratio in another:
    first and second are (xs, ys) pairs. Returns (ratio of the ratios, its 95% interval,
    differs), differs when the bootstrap interval of the ratio of ratios excludes 1."""
    arrays = [numpy.array(a) for a in (*first, *second)]

    def ratio_of_ratios(a, b, c, d, axis):
        return _min_ratio(a, b, axis) / _min_ratio(c, d, axis)

    value = ratio_of_ratios(*arrays, axis=None)
    result = stats.bootstrap(arrays, ratio_of_ratios, vectorized=True, paired=False,
                             confidence_level=0.95, n_resamples=4000, method="percentile",
                             random_state=_seed(what))
    low, high = result.confidence_interval
    return value, low, high, not (low <= 1 <= high)
