"""What the study claims for any machine, checked on one run: each method's growth per doubling
of the class (×4 for a quadratic case, ×2 for a linear one, as methods.def says which is
which), the order the model's moves give, and the model's moves and instructions. The
absolute times and the ratios between methods belong to the machine that made them; these do
not. make compare checks them on your run, make docs on the committed one."""
import collections
import math

from .cases import METHODS, QUADRATIC, SHARES
from .formats import fmt_int, fmt_time
from .model import move_formula

# Growth is averaged (geometrically) over every doubling from the first size to the last:
# one doubling alone can cross a cache's edge and cost a linear case ×3 or more.
TIME_SPAN = (256, 16384)
COUNT_SPAN = (256, 8192)
# Per doubling, the geometric midpoint of ×2 and ×4: above it a case grows as n², below as n.
QUADRATIC_GROWTH = math.sqrt(8)
ORDER_N = 16384

# kind is "time", "instructions" or "moves" for a claim on one method and share, and
# "order" for one across methods, whose method and share are then None.
Claim = collections.namedtuple("Claim", "what figure holds kind method share")


def growth(values, first, last):
    """The geometric mean of values[last] / values[first] per doubling, or None."""
    if first not in values or last not in values:
        return None
    return (values[last] / values[first]) ** (1 / math.log2(last / first))


def _growth_claims(series, span, kind):
    """A Claim for each method and share that series[(method, share)] = {n: x} has over the
    span."""
    for method, label, quadratic in METHODS:
        for share, share_label in SHARES:
            g = growth(series.get((method, share), {}), *span)
            if g is None:
                continue
            expected = share in quadratic
            yield Claim(f"{label}, {share_label}: {kind} from {fmt_int(span[0])} to "
                        f"{fmt_int(span[1])} grows as {'n²' if expected else 'n'}",
                        f"×{g:.2f} a doubling", (g > QUADRATIC_GROWTH) == expected, kind,
                        method, share)


def time_claims(least):
    """The claims on times, from least[(method, share, n)] = least seconds of a call."""
    series = {}
    for (method, share, n), t in least.items():
        series.setdefault((method, share), {})[n] = t
    yield from _growth_claims(series, TIME_SPAN, "time")
    for share, share_label in SHARES:
        at = {m: least[(m, share, ORDER_N)] for m, _, _ in METHODS if (m, share, ORDER_N) in least}
        slow = [at[m] for m in at if share in QUADRATIC[m]]
        fast = [at[m] for m in at if share not in QUADRATIC[m]]
        if slow and fast:
            yield Claim(f"{share_label}, {fmt_int(ORDER_N)} students: every quadratic method "
                        f"slower than every linear one",
                        f"{fmt_time(min(slow))} against {fmt_time(max(fast))}",
                        min(slow) > max(fast), "order", None, None)
    front, erase = (least.get((m, "half", ORDER_N)) for m in ("extract_fails", "vector_erase"))
    if front and erase:
        yield Claim(f"half pass, {fmt_int(ORDER_N)} students: front insertion (0.625 n² moves) "
                    f"slower than erasing from the vector (about 0.25 n²)",
                    f"×{front / erase:.2f}", front > erase, "order", None, None)


def count_claims(counts, moves):
    """The claims on g++ and libstdc++'s counts of make instructions: instructions[(method,
    record, library, share, n)] and moves[(method, share, n)]."""
    series = {}
    for (method, record, library, share, n), i in counts.items():
        if (record, library) == ("student", "libstdc++"):
            series.setdefault((method, share), {})[n] = i
    yield from _growth_claims(series, COUNT_SPAN, "instructions")
    for method, label, quadratic in METHODS:
        for share, share_label in SHARES:
            exact = move_formula(method, share)[1] if share in quadratic else None
            counted = {n: m for (m_, s, n), m in moves.items() if (m_, s) == (method, share)}
            if exact and counted:
                wrong = [n for n in counted if counted[n] != exact(n)]
                yield Claim(f"{label}, {share_label}: the model's moves are those counted",
                            f"at all {len(counted)} sizes" if not wrong else
                            f"differ at {fmt_int(min(wrong))}", not wrong, "moves", method, share)
