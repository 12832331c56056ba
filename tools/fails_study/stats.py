"""The statistics behind every comparison the study prints: each case summarised by the least
of its times, the ratio of two such minima with the interval a rerun of the suite falls in,
and a Mann-Whitney U test (Debian's python3-scipy).

The least time of a case is what a rerun on a busy machine reproduces best: other work on
the machine only ever adds to a case's time, so the fastest repetition is the one it
disturbed least (Chen and Revels' study of noisy machines, behind Julia's BenchmarkTools).
docs/cost_study.md measures this against the median.

A ratio's interval is where a second run of the whole suite should put it. The ordinary
bootstrap of a minimum cannot say that: its resamples mostly keep the same least time, so
it sees little beyond the gap between the two fastest runs, while on a shared machine two
sessions an hour apart differ by more. So the runs are split at random into two halves,
the ratio taken in each half, and the spread of the difference between the halves gives
the interval, divided by √2 to go from half sessions to whole ones as for any estimate
whose spread shrinks as 1/√n. A minimum's spread shrinks faster where a case's fastest
times bunch at a floor, so the interval errs wide. Random halves mix early and late runs,
though, and the machine drifts while a session runs and between sessions: so no interval
is narrower than the drift between the first and the second half of the session's runs
(drift), pooled over every pair. Nor can one session see how far the next one moves: where
another idle session of the suite on the same machine is at hand (make bench-later), no
interval is narrower than the gaps between the sessions' ratios say, each pair's own
(session_gap) and pooled over every pair (session_spread)."""
import math
import zlib

import numpy
from scipy import stats

ALPHA = 0.05
ESTIMATOR = numpy.min
SPLITS = 4000
# A ratio whose rerun interval reaches further than this from it moves too much between
# runs to be a result: the pages print the interval alone.
STEADY = 0.15
# A gap between two sessions is one draw of how far a rerun lands from this session; the
# interval takes it as the spread of a normal distribution, and reaches 1.96 of it either way.
SESSIONS = 1.96


def _seed(what):
    return numpy.random.default_rng(zlib.crc32(repr(what).encode()))


def _halves(rng, n):
    """SPLITS random orders of range(n), each one split into two halves."""
    order = numpy.argsort(rng.random((SPLITS, n)), axis=1)
    return order[:, :n // 2], order[:, n // 2:2 * (n // 2)]


def rerun_interval(xs, ys, what):
    """The 95% interval a second run puts the ratio of the least of xs to the least of ys
    in, as (low, high), from random splits of the runs into halves. xs[k] and ys[k] come
    from the same run of the suite where the two have as many runs, and a split keeps them
    together, as a rerun would; otherwise each is split on its own."""
    xs, ys = numpy.asarray(xs, dtype=float), numpy.asarray(ys, dtype=float)
    ratio = xs.min() / ys.min()
    if min(len(xs), len(ys)) < 4:
        return math.nan, math.nan
    rng = _seed(what)
    x1, x2 = _halves(rng, len(xs))
    y1, y2 = (x1, x2) if len(xs) == len(ys) else _halves(rng, len(ys))
    difference = (numpy.log(xs[x1].min(axis=1) / ys[y1].min(axis=1))
                  - numpy.log(xs[x2].min(axis=1) / ys[y2].min(axis=1)))
    low, high = numpy.percentile(difference, [100 * ALPHA / 2, 100 * (1 - ALPHA / 2)])
    return ratio * math.exp(low / math.sqrt(2)), ratio * math.exp(high / math.sqrt(2))


def drift(pairs):
    """How far a session's ratios drift while it runs: over every (xs, ys) pair of one
    session, each in the order of its runs, the 95th percentile of how far the ratio of the
    first half of the runs lies from that of the second, as a factor's logarithm. A random
    split averages drift away, and drift does not shrink with more runs."""
    gaps = []
    for xs, ys in pairs:
        half = min(len(xs), len(ys)) // 2
        if half >= 2:
            gaps.append(abs(math.log(min(xs[:half]) / min(ys[:half]))
                            - math.log(min(xs[half:]) / min(ys[half:]))))
    return float(numpy.percentile(gaps, 95)) if gaps else 0.0


def session_gap(ratio, others):
    """How far other sessions on the same machine put a ratio from this session's: the root
    mean square of the logarithms of their ratios to it, where others is [(xs, ys)], the same
    two cases in each other session; 0 without any."""
    gaps = [math.log(min(xs) / min(ys) / ratio) for xs, ys in others]
    return math.sqrt(sum(g * g for g in gaps) / len(gaps)) if gaps else 0.0


def session_spread(gaps):
    """How far any ratio moves between sessions, pooled over pairs, as the reach of a 95%
    interval: SESSIONS times the spread of gaps, each the logarithm of the ratio of a pair's
    ratio in another session to this one's, estimated robustly (1.4826 times the median of
    their sizes, the standard deviation where they are normal) so that the few pairs that move
    most, which their own gaps widen, do not widen every other pair's; 0 without any."""
    return SESSIONS * 1.4826 * float(numpy.median(numpy.abs(gaps))) if len(gaps) else 0.0


def compare(xs, ys, what, drift_log=0.0, others=()):
    """The ratio of the least of xs to the least of ys, the 95% interval a rerun puts it in,
    and whether a U test tells the two apart: (ratio, low, high, distinguishable). what names
    the pair, and seeds the splits, so that the same pair always gets the same interval; the
    interval reaches at least drift_log (from drift) either side of the ratio, and at least
    SESSIONS times the gap to the same ratio in other sessions (others, as for session_gap)."""
    ratio = min(xs) / min(ys)
    reach = max(drift_log, SESSIONS * session_gap(ratio, others))
    low, high = rerun_interval(xs, ys, what)
    low = min(low, ratio * math.exp(-reach))
    high = max(high, ratio * math.exp(reach))
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return ratio, low, high, p < ALPHA and (low > 1 or high < 1)


def _bootstrap(xs, ys, summary, what):
    """The 95% percentile-bootstrap interval of summary(xs) / summary(ys)."""
    result = stats.bootstrap((numpy.asarray(xs), numpy.asarray(ys)),
                             lambda a, b, axis: summary(a, axis=axis) / summary(b, axis=axis),
                             vectorized=True, paired=False, confidence_level=0.95,
                             n_resamples=SPLITS, method="percentile", random_state=_seed(what))
    return tuple(result.confidence_interval)


def bootstrap_interval(xs, ys, what):
    """The ordinary 95% bootstrap interval of the ratio of the least of xs to the least of
    ys, which sees only the spread within one run: the pages set it beside rerun_interval."""
    return _bootstrap(xs, ys, numpy.min, what)


def steady(ratio, low, high):
    """Whether a rerun interval is narrow enough to quote its ratio as a figure."""
    return high <= ratio * (1 + STEADY) and low >= ratio * (1 - STEADY)


def compare_medians(xs, ys, what):
    """The ratio of the medians of xs and ys with its 95% bootstrap interval, and whether a
    U test tells them apart: for grade_class's wall times, whole runs of programs that
    hyperfine times on the wall clock, where a run's waits count too."""
    ratio = numpy.median(xs) / numpy.median(ys)
    low, high = _bootstrap(xs, ys, numpy.median, what)
    p = stats.mannwhitneyu(xs, ys, alternative="two-sided").pvalue
    return ratio, low, high, p < ALPHA and not (low <= 1 <= high)
