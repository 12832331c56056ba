"""Numbers as the tables and plots print them."""
import math


def fmt_ratio(c):
    """A comparison from stats.compare: the ratio and its interval, or "indistinguishable"."""
    r, low, high, distinct = c
    if not distinct:
        return "indistinguishable"
    return fmt_interval(r, low, high)


def fmt_interval(r, low, high):
    """A ratio and its interval, with the ratio's decimals."""
    digits = ratio_digits(r)
    if math.isnan(low) or math.isnan(high):
        return f"×{r:.{digits}f}"
    return f"×{r:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def ratio_digits(r):
    """The decimals a ratio is printed with: three figures up to 100, whole numbers above."""
    return 0 if r >= 100 else 1 if r >= 10 else 2


def fmt_time(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"


def fmt_bytes(n):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= scale:
            return f"{n / scale:.3g} {unit}"
    return f"{n} B"


def fmt_int(n):
    return f"{n:,}"


def fmt_mib(kib):
    """GNU time's peak memory, in KiB, as MiB."""
    return f"{kib / 1024:.1f} MiB"


def size_label(n, unit=""):
    for suffix, scale in (("Mi", 1 << 20), ("Ki", 1 << 10)):
        if n >= scale and n % scale == 0:
            return f"{n // scale} {suffix}{unit}"
    return f"{n} {unit}".strip()
