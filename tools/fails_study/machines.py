"""Which machine a run of the suite came from, as far as its context says. Ratios of least
times hold from one run to the next on one machine; on another, the caches alone move them,
more than any session does."""
from .data import DataError, load_bench
from .formats import fmt_bytes, fmt_int

LABELS = {"processor": "processor", "cores": "cores", "L1": "L1 data cache", "L2": "L2 cache",
          "L3": "L3 cache"}


def machine(context):
    """The processor (run_bench records it), the cores and the caches a context gives. What a
    damaged context holds in the wrong shape counts as not said."""
    if not isinstance(context, dict):
        return {}
    found = {"processor": context.get("processor"), "cores": context.get("num_cpus")}
    caches = context.get("caches")
    for c in caches if isinstance(caches, list) else []:
        if isinstance(c, dict) and c.get("type") in ("Data", "Unified") and \
                isinstance(c.get("size"), int):
            found.setdefault(f"L{c.get('level')}", c["size"])
    for level in (1, 2, 3):
        key = "L1d_cache_bytes" if level == 1 else f"L{level}_cache_bytes"
        if str(context.get(key, "")).isdigit():
            found.setdefault(f"L{level}", int(context[key]))
    return {k: v for k, v in found.items() if k in LABELS and v}


def _value(what, value):
    """A value of machine() as text, with no control byte of a damaged file left raw."""
    if what.startswith("L"):
        return fmt_bytes(value)
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in str(value))


def differences(first, second, names=("there", "here")):
    """How two runs' contexts show different machines, as "L3 cache 508 MiB there, 35.8 MiB
    here" for each thing both record and differ in; empty where they show none."""
    a, b = machine(first), machine(second)
    return [f"{LABELS[k]} {_value(k, a[k])} {names[0]}, {_value(k, b[k])} {names[1]}"
            for k in a if k in b and a[k] != b[k]]


def machine_line(context):
    """The machine a context describes: "a machine of 2 cores at 2,096 MHz, ..."."""
    found = machine(context)
    line = f"a machine of {found['cores']} cores" if "cores" in found else "a machine"
    if context.get("mhz_per_cpu"):
        line += f" at {fmt_int(context['mhz_per_cpu'])} MHz"
    parts = [line] + ([_value("processor", found["processor"])] if "processor" in found else [])
    parts += [f"{LABELS[k]} {fmt_bytes(found[k])}" for k in ("L1", "L2", "L3") if k in found]
    return ", ".join(parts)


def load_other_session(path, context):
    """The Runs of another session of the suite (data.load_bench), which has to come from the
    machine of the run whose context is context."""
    runs, _, other = load_bench(path)
    elsewhere = differences(context, other, ("in the run", "in this session"))
    if elsewhere:
        raise DataError(f"{path} comes from another machine than the run it is set beside (" +
                        "; ".join(elsewhere) + ")")
    return runs
