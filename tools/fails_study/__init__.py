"""The project's Python tools: the cost study's cases, its data, statistics, tables, plots
and pages, and the benchmark and instruction-count runners. The entry points are the
executables beside this directory in tools/."""
