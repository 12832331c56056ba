"""The project's Python tools: the cost study's cases, its data, statistics, tables, plots
and pages, the benchmark and instruction-count runners, and the check of grade_class's
exact arithmetic. The entry points are the executables beside this directory in tools/."""
