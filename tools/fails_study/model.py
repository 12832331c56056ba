"""The cost model: a quadratic method's element moves, and the cost of one move fitted from
instruction counts and from times."""
import numpy


def move_formula(method, share):
    """The model's moves for a quadratic case, as text, and as a function of n when exact."""
    if method == "extract_fails":
        p = {"half": "n/2", "all": "n"}[share]
        exact = {"half": lambda n: (n // 2) * n + (n // 2) * (n // 2 - 1) // 2,
                 "all": lambda n: n * n + n * (n - 1) // 2}[share]
        shown = {"half": "n²/2 + (n/2)(n/2 − 1)/2 ≈ 0.625 n²",
                 "all": "n² + n(n − 1)/2 ≈ 1.5 n²"}[share]
        return f"p·n + p(p − 1)/2 with p = {p}: {shown}", exact
    if method == "vector_erase":
        if share == "none":
            return "Σ (n − 1 − i) over every i: n(n − 1)/2 ≈ 0.5 n²", lambda n: n * (n - 1) // 2
        return ("Σ (n − 1 − i) over the failing positions i: about n(n − 1)/4 ≈ 0.25 n², "
                "counted on each class"), None
    return None, None


def cost_per_move(counts, moves, method, record, library, share, n):
    """(instructions at 2n − 2 × instructions at n) / (moves at 2n − 2 × moves at n), which
    cancels every cost that grows only linearly; None where a count is missing."""
    i1 = counts.get((method, record, library, share, n))
    i2 = counts.get((method, record, library, share, 2 * n))
    m1, m2 = moves.get((method, share, n)), moves.get((method, share, 2 * n))
    if None in (i1, i2, m1, m2) or m2 == 2 * m1:
        return None
    return (i2 - 2 * i1) / (m2 - 2 * m1)


def fit_sizes(counts, record="student", library="libstdc++"):
    """The n of each n → 2n pair counted for extract_fails, every student passing."""
    ns = sorted(n for (m, r, lib, s, n) in counts
                if (m, r, lib, s) == ("extract_fails", record, library, "all"))
    return [n for n in ns if 2 * n in ns]


def _least_by_case(rows, clock):
    """samples[(record, library, level, n)] = [times in ns], and moves and bytes of each."""
    samples, moves, size = {}, {}, {}
    for r in rows:
        if r["kind"] != "split":
            continue
        key = (r["record"], r["library"], r["level"], r["n"])
        samples.setdefault(key, []).append(r[clock])
        moves[key], size[key] = r["moves"], r["bytes"]
    return samples, moves, size


def time_per_move(rows, clock="cpu_ns"):
    """fits[(record, library, level)] = (ns a move, low, high, bytes of the class at 2n): the
    least time at 2n less twice the least time at n, over the moves at 2n less twice those at
    n, as the instruction counts are fitted; low and high the 95% bootstrap interval."""
    samples, moves, size = _least_by_case(rows, clock)
    rng = numpy.random.default_rng(2026)
    fits = {}
    for (record, library, level, n) in samples:
        large = (record, library, level, 2 * n)
        if large not in samples:
            continue
        small = (record, library, level, n)
        extra = moves[large] - 2 * moves[small]
        a, b = numpy.array(samples[small]), numpy.array(samples[large])
        value = (b.min() - 2 * a.min()) / extra
        boot = (b[rng.integers(0, len(b), (4000, len(b)))].min(axis=1)
                - 2 * a[rng.integers(0, len(a), (4000, len(a)))].min(axis=1)) / extra
        low, high = numpy.percentile(boot, [2.5, 97.5])
        fits[(record, library, level)] = (value, low, high, size[large])
    return fits


def least_memmove(rows, clock="cpu_ns"):
    """best[(record, library, level, bytes)] = the least time of memmove over those bytes."""
    best = {}
    for r in rows:
        if r["kind"] == "memmove":
            key = (r["record"], r["library"], r["level"], r["bytes"])
            best[key] = min(best.get(key, r[clock]), r[clock])
    return best


def memmove_bandwidth(rows, clock="cpu_ns"):
    """bandwidth[(record, library, level)] = (bytes a nanosecond, bytes of the class at 2n):
    memmove shifting a flat record's class of 2n and of n up by one record, the bytes of n
    records over the difference of the least times, so that the cost of a call cancels as
    it does in the fit of a move."""
    best = least_memmove(rows, clock)
    bandwidth = {}
    for (record, library, level, size), t in best.items():
        half = best.get((record, library, level, size // 2))
        if half is not None and t > half:
            bandwidth[(record, library, level)] = ((size - size // 2) / (t - half), size)
    return bandwidth
