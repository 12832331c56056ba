"""The cost study's Python: its cases, read once from bench/methods.def; its data and
statistics; the claims that should hold on any machine; tables, plots and pages; and the
runners of make bench, make instructions and make grade-figures. One command, python3 -m
fails_study (__main__.py), with tools/ on the Python path."""
