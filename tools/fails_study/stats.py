"""The statistics behind the figures (Debian's python3-scipy).

A case is summarised by the least of its times: other work on a shared machine only ever adds
to a call's time, so the fastest repetition is the one it disturbed least (Chen and Revels'
study of noisy machines, behind Julia's BenchmarkTools). Its interval is the 95% percentile
bootstrap interval of that least over the case's repetitions, from the least to about the
fourth least of 20: how much the figure hangs on which repetitions a session happened to get.
A ratio of two cases takes the ratio of their least times, and runs from the lowest to the
highest ratio the two intervals allow; it is told from 1 only where a Mann-Whitney U test
tells the two cases' times apart and the interval leaves 1 out."""
import math

import numpy
from scipy import stats

ALPHA = 0.05
RESAMPLES = 4000


def least(times):
    """(least, low, high) of a case's times; low and high are nan for fewer than three."""
    xs = numpy.asarray(times, dtype=float)
    if len(xs) < 3:
        return xs.min(), math.nan, math.nan
    ci = stats.bootstrap((xs,), numpy.min, vectorized=True, method="percentile",
                         n_resamples=RESAMPLES, random_state=numpy.random.default_rng(0))
    return xs.min(), *ci.confidence_interval


def ratio(x, y):
    """(ratio, low, high) of two (least, low, high): the ratio of the least times, and the
    lowest and highest ratio the intervals allow."""
    return x[0] / y[0], x[1] / y[2], x[2] / y[1]


def compare(x, y, xs, ys):
    """ratio(x, y) and whether it is told from 1: a U test on the times xs and ys of the two
    cases at the 5% level, and an interval that leaves 1 out."""
    r, low, high = ratio(x, y)
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return r, low, high, bool(p < ALPHA and not low <= 1 <= high)


def compare_medians(xs, ys, seed):
    """The ratio of the medians of xs and ys with its 95% bootstrap interval, and whether a
    U test tells them apart: for grade_class's wall times, whole runs of programs that
    hyperfine times on the wall clock, where a run's waits count too."""
    r = numpy.median(xs) / numpy.median(ys)
    result = stats.bootstrap((numpy.asarray(xs), numpy.asarray(ys)),
                             lambda a, b, axis: (numpy.median(a, axis=axis) /
                                                 numpy.median(b, axis=axis)),
                             vectorized=True, paired=False, confidence_level=0.95,
                             n_resamples=RESAMPLES, method="percentile", random_state=seed)
    low, high = result.confidence_interval
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return r, low, high, bool(p < ALPHA and not low <= 1 <= high)
