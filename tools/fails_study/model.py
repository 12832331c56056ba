"""The cost model: a quadratic method's element moves, and the cost of one move fitted from
instruction counts and from times."""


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


def _cases(rows, kind):
    """The rows of move-time.csv of one kind by (record, library, level, n): a case each."""
    return {(r["record"], r["library"], r["level"], r["n"]): r for r in rows if r["kind"] == kind}


def time_per_move(rows):
    """fits[(record, library, level)] = (ns a move, low, high, bytes of the class at 2n): the
    least time at 2n less twice the least time at n, over the moves at 2n less twice those at
    n, as the instruction counts are fitted; low and high the lowest and highest fit that the
    two cases' 95% intervals allow."""
    cases = _cases(rows, "split")
    fits = {}
    for (record, library, level, n), small in cases.items():
        large = cases.get((record, library, level, 2 * n))
        if large is None:
            continue
        extra = large["moves"] - 2 * small["moves"]
        fits[(record, library, level)] = (
            (large["least_ns"] - 2 * small["least_ns"]) / extra,
            (large["low_ns"] - 2 * small["high_ns"]) / extra,
            (large["high_ns"] - 2 * small["low_ns"]) / extra, large["bytes"])
    return fits


def least_memmove(rows):
    """best[(record, library, level, bytes)] = the least time of memmove over those bytes."""
    return {(r["record"], r["library"], r["level"], r["bytes"]): r["least_ns"]
            for r in rows if r["kind"] == "memmove"}


def memmove_bandwidth(rows):
    """bandwidth[(record, library, level)] = (bytes a nanosecond, bytes of the class at 2n):
    memmove shifting a flat record's class of 2n and of n up by one record, the bytes of n
    records over the difference of the least times, so that the cost of a call cancels as
    it does in the fit of a move."""
    best = least_memmove(rows)
    bandwidth = {}
    for (record, library, level, size), t in best.items():
        half = best.get((record, library, level, size // 2))
        if half is not None and t > half:
            bandwidth[(record, library, level)] = ((size - size // 2) / (t - half), size)
    return bandwidth
