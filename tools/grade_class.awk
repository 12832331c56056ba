# The report grade_class gives, computed by awk: each failing student's name and grade.
# Pipe it through `LC_ALL=C sort -s -k1,1` for name order. Used only to compare speeds.
{
    n = NF - 3
    for (i = 1; i <= n; i++) {
        h[i] = $(i + 3) + 0
        for (j = i; j > 1 && h[j - 1] > h[j]; j--) { t = h[j]; h[j] = h[j - 1]; h[j - 1] = t }
    }
    med = n % 2 ? h[(n + 1) / 2] : (h[n / 2] + h[n / 2 + 1]) / 2
    g = 0.2 * $2 + 0.4 * $3 + 0.4 * med
    if (g < 60 - 1e-9) printf "%s %.12g\n", $1, g
}
