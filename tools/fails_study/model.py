"""The cost model: a quadratic method's element moves, and the cost of one move fitted from
instruction counts."""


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
