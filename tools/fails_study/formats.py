"""Numbers as the tables and plots print them."""
from .stats import steady


def fmt_ratio(c, rerun=True):
    """A comparison from stats.compare: the ratio and its interval, "indistinguishable", or
    "unsteady" and the interval alone where a rerun interval reaches beyond ±15% of the
    ratio. rerun=False prints any other interval (compare_medians') as it is."""
    ratio, low, high, distinct = c
    if not distinct:
        return "indistinguishable"
    if rerun and not steady(ratio, low, high):
        digits = ratio_digits(ratio)
        return f"unsteady ({low:.{digits}f}–{high:.{digits}f})"
    return fmt_interval(ratio, low, high)


def fmt_interval(ratio, low, high):
    """A ratio and its interval, with the ratio's decimals, whatever the interval says."""
    digits = ratio_digits(ratio)
    return f"×{ratio:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def fmt_factor(value, like=None):
    """×value, with the decimals of the ratio it is set beside (like), or its own."""
    return f"×{value:.{ratio_digits(value if like is None else like)}f}"


def ratio_digits(ratio):
    """The decimals a ratio is printed with: three figures up to 100, whole numbers above."""
    return 0 if ratio >= 100 else 1 if ratio >= 10 else 2


def fmt_time(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            value = seconds / scale
            return f"{value:.3g} {unit}"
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
