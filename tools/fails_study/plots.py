"""The cost study's plots, drawn as SVG by gnuplot from the same data as the tables."""
import os
import subprocess

from .cases import LABEL, LIBRARIES, METHOD_NAMES, RECORDS
from .formats import size_label
from .tables import caches

# One colour and one marker for each method, in the order of methods.def.
STYLES = [("#c0392b", 7), ("#e67e22", 5), ("#8e44ad", 9), ("#239b56", 11), ("#17a589", 13),
          ("#2471a3", 4)]

COMMON = """set terminal svg size 820,520 noenhanced font 'Sans,12' background rgb 'white'
set output '{output}'
set encoding utf8
set micro
set border 3
set tics nomirror
set grid xtics ytics linecolor rgb '#e5e5e5'
"""


def cache_regions(l1, l2):
    """gnuplot commands that shade where the class fits the L1 and L2 data caches, of l1 and
    l2 bytes; nothing when the machine does not say."""
    if not (l1 and l2):
        return ""
    return f"""set object 1 rectangle from graph 0, graph 0 to {l1}, graph 1 behind fillcolor rgb '#eef5fb' fillstyle solid noborder
set object 2 rectangle from {l1}, graph 0 to {l2}, graph 1 behind fillcolor rgb '#f7f7f7' fillstyle solid noborder
set label 'L1' at {l1}, graph 0.04 right offset -0.5,0 textcolor rgb '#777777'
set label 'L2' at {l2}, graph 0.04 right offset -0.5,0 textcolor rgb '#777777'
"""


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def ticks(low, high, unit=""):
    out, n = [], 256
    while n <= high:
        if n >= low:
            out.append(f"'{size_label(n, unit)}' {n}")
        n *= 4
    return "set xtics (" + ", ".join(out) + ")"


def style(method):
    return STYLES[METHOD_NAMES.index(method)]


def headline_plot(least, output, work):
    """least[(method, share, n)]: the least seconds of a call."""
    series = ["extract_fails", "deque_front_insert", "split_fails"]
    common = sorted(set.intersection(*[{n for (m, s, n) in least if m == name and s == "all"}
                                       for name in series]))
    plots = []
    for name in series:
        path = os.path.join(work, f"head-{name}.dat")
        with open(path, "w") as f:
            for n in sorted(n for (m, s, n) in least if m == name and s == "all"):
                f.write(f"{n} {least[(name, 'all', n)]}\n")
        colour, marker = style(name)
        plots.append(f"'{path}' using 1:2 with linespoints pointtype {marker} pointsize 1.1 "
                     f"linewidth 2 linecolor rgb '{colour}' title '{LABEL[name]}'")
    low_n = common[0]
    top = common[-1]
    t0 = least[("split_fails", "all", low_n)]
    q0 = least[("extract_fails", "all", low_n)]
    y_top = least[("extract_fails", "all", top)]
    y_low = least[("split_fails", "all", top)]
    ratio = y_top / y_low
    gnuplot(COMMON.format(output=output) + f"""
set logscale xy
set xrange [200:1.4e6]
{ticks(256, 1 << 20)}
set format y '%.0s %cs'
set samples 400
set xlabel 'students in the class, every one passing'
set ylabel 'time for one split (least CPU time)'
set key bottom right box linecolor rgb '#cccccc' opaque
set arrow from {top}, {y_low} to {top}, {y_top} heads size screen 0.008,90 linecolor rgb '#555555'
set label 'x{ratio:.0f} at {size_label(top)}' at {top}, {(y_low * y_top) ** 0.5} offset 1,0 textcolor rgb '#333333'
set label 'n' at 1.1e6, {t0 * (1.1e6 / low_n)} textcolor rgb '#aaaaaa'
set label 'n²' at {top * 2}, {q0 * (top * 2 / low_n) ** 2} offset 0.5,0 textcolor rgb '#aaaaaa'
set yrange [*:{y_top * 4}]
plot {t0} * (x / {low_n}) notitle with lines dashtype 2 linecolor rgb '#cccccc', \\
     (x <= {top * 2} ? {q0} * (x / {low_n})**2 : 1/0) notitle with lines dashtype 2 linecolor rgb '#cccccc', \\
     {', '.join(plots)}
""")


def move_cost_plot(costs, output, work):
    path = os.path.join(work, "moves.dat")
    with open(path, "w") as f:
        for record in RECORDS:
            f.write(f'"{record.label}" '
                    + " ".join(f"{costs[(record.name, lib)]:.2f}" for lib in LIBRARIES) + "\n")
    gnuplot(COMMON.format(output=output) + f"""
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set yrange [1:*]
set ylabel 'instructions for one move of a record'
set xlabel 'kind of record (extract_fails, every student passing, 1024 → 2048)'
set key outside top center horizontal
set grid noxtics
plot '{path}' using 2:xtic(1) title 'g++ and libstdc++' linecolor rgb '#2471a3', \\
     '' using 3 title 'clang and libc++' linecolor rgb '#e67e22', \\
     '' using ($0 - 0.18):2:(sprintf('%.0f', $2)) with labels offset 0,0.7 notitle, \\
     '' using ($0 + 0.18):3:(sprintf('%.0f', $3)) with labels offset 0,0.7 notitle
""")


def cache_plot(summary, context, output, work):
    """summary: bench.csv's rows by case."""
    l1, l2 = (caches(context).get(level) for level in ("L1", "L2"))
    plots = []
    for name in ["deque_front_insert", "list_erase", "list_erase_scattered", "split_fails"]:
        path = os.path.join(work, f"cache-{name}.dat")
        with open(path, "w") as f:
            for n in sorted(n for (m, s, n) in summary if m == name and s == "half"):
                row = summary[(name, "half", n)]
                low, median = row["least_ns"] / n, row["median_ns"] / n
                f.write(f"{n * row['bytes_per_student']} {low} {low} {median}\n")
        colour, marker = style(name)
        plots.append(f"'{path}' using 1:3:4 with filledcurves fillcolor rgb '{colour}' "
                     f"fillstyle transparent solid 0.18 noborder notitle")
        plots.append(f"'{path}' using 1:2 with linespoints pointtype {marker} pointsize 1.0 "
                     f"linewidth 2 linecolor rgb '{colour}' title '{LABEL[name]}'")
    shading = cache_regions(l1, l2)
    gnuplot(COMMON.format(output=output) + shading + f"""
set logscale x
set xrange [2.5e4:3e8]
{ticks(1 << 16, 1 << 28, "B")}
set yrange [0:*]
set xlabel 'working set: the class, in bytes (half of the students passing)'
set ylabel 'ns per student (least CPU time; band: to the median)'
set key top left box linecolor rgb '#cccccc' opaque
plot {', '.join(plots)}
""")


RECORD_COLOURS = {"student": "#2471a3", "copy_only": "#c0392b", "flat72": "#239b56",
                  "flat32": "#8e44ad"}


def move_time_plot(fits, bandwidth, context, output, work):
    """ns a move against the class's bytes, one line a record and library, and memmove's time
    for the same bytes of a flat record as the limit."""
    l1, l2 = (caches(context).get(level) for level in ("L1", "L2"))
    plots = []
    for record in RECORDS:
        for library, dash in zip(LIBRARIES, (1, 2)):
            path = os.path.join(work, f"move-{record.name}-{library}.dat")
            points = sorted((v[3], v[0]) for (r, lib, _), v in fits.items()
                            if (r, lib) == (record.name, library) and v[1] > 0)
            if not points:
                continue
            with open(path, "w") as f:
                f.writelines(f"{x} {y}\n" for x, y in points)
            title = f"{record.label}, {library}"
            plots.append(f"'{path}' using 1:2 with linespoints pointtype 7 pointsize 0.8 "
                         f"linewidth 2 dashtype {dash} linecolor rgb "
                         f"'{RECORD_COLOURS[record.name]}' title '{title}'")
    for record in RECORDS:
        if not record.name.startswith("flat"):
            continue
        path = os.path.join(work, f"memmove-{record.name}.dat")
        points = sorted((size, record.bytes / rate) for (r, lib, _), (rate, size)
                        in bandwidth.items() if (r, lib) == (record.name, "libstdc++"))
        with open(path, "w") as f:
            f.writelines(f"{x} {y}\n" for x, y in points)
        plots.append(f"'{path}' using 1:2 with lines linewidth 1.5 dashtype 3 linecolor rgb "
                     f"'#555555' title 'memmove, {record.bytes} bytes a record (the limit)'")
    shading = cache_regions(l1, l2)
    gnuplot(COMMON.format(output=output).replace("size 820,520", "size 820,600") + shading + f"""
set logscale xy
set xrange [4e3:3e8]
{ticks(1 << 12, 1 << 28, "B")}
set xlabel 'the class at 2n: its records, in bytes'
set ylabel 'ns for one move (least CPU time, fitted from n to 2n)'
set key outside bottom center horizontal maxrows 5 box linecolor rgb '#cccccc'
plot {', '.join(plots)}
""")
