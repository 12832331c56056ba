# Thin wrapper around CMake's presets (CMakePresets.json): each kind of build has its own
# directory under build/, so that no goal inherits another's settings.
#   make run            build (release preset) and run the benchmark
#   make test           build what the tests need and run them (PRESET=asan, clang, ...)
#   make bench          the benchmark suite, into build/release/bench.json
#   make instructions   instruction counts under callgrind, into build/release/instructions.csv
#   make plot           draw those into build/plots/; make docs: docs/ and the README
#                       from docs/data/; make docs-check: fail if they differ
#   make fuzz           run each fuzz target for FUZZ_SECONDS seconds
#   make class          a generated class file; make grade-figures: grade_class measured
PRESET     ?= release
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := read_fuzz class_file_fuzz class_blocks_fuzz
# A Google Benchmark regular expression, taken as written: `make bench BENCH_FILTER='/256$'`.
BENCH_FILTER ?=

RELEASE := build/release
FUZZ_DIR := build/fuzz

# What each goal needs beyond a C++17 compiler, CMake and make (Debian package names).
RUN_PACKAGES   := libfast-float-dev libgmp-dev
TEST_PACKAGES  := $(RUN_PACKAGES) libgtest-dev libgmock-dev
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev

.PHONY: all build run test fuzz bench plot docs docs-check docs-data clean class grade-figures \
  instructions

# Timings are only worth having from an optimized build without sanitizers, whatever
# CMAKE_ARGS says: these settings come after it, and so win.
TIMED := $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=Release -DFAILS_SANITIZE=OFF -DFAILS_FUZZ=OFF

all: build

build:
	@tools/install-deps $(TEST_PACKAGES)
	cmake --preset $(PRESET) $(CMAKE_ARGS)
	cmake --build --preset $(PRESET) -j $(JOBS)

run:
	@tools/install-deps $(RUN_PACKAGES)
	cmake --preset release $(TIMED)
	cmake --build --preset release -j $(JOBS) --target ext_main
	$(RELEASE)/ext_main

test:
	@tools/install-deps $(TEST_PACKAGES)
	cmake --preset $(PRESET) -DFAILS_BUILD_TESTS=ON $(CMAKE_ARGS)
	cmake --build --preset $(PRESET) -j $(JOBS) --target unit_tests
	ctest --preset $(PRESET)

# The filter is passed through the environment, so that no character in it needs
# quoting for make or the shell. REPETITIONS runs of the whole suite, 9 by default.
bench: export FAILS_BENCH_FILTER = $(value BENCH_FILTER)
bench:
	@tools/install-deps $(BENCH_PACKAGES) python3
	cmake --preset release -DFAILS_BUILD_BENCH=ON $(TIMED)
	cmake --build --preset release -j $(JOBS) --target extract_bench
	tools/run_bench --program $(RELEASE)/bench/extract_bench --output $(RELEASE)/bench.json \
	  --repetitions "$${REPETITIONS:-9}" --filter "$$FAILS_BENCH_FILTER"

# Instructions each case of the cost study runs, counted by callgrind on g++ with
# libstdc++ and on clang with libc++, into build/release/instructions.csv (with moves.csv
# and cache.csv). INSTRUCTION_SIZES=small keeps to the smallest sizes.
INSTRUCTION_SIZES ?= all
instructions:
	@tools/install-deps $(RUN_PACKAGES) valgrind python3 clang
	@tools/install-deps $$(tools/clang-packages libcxx)
	cmake --preset release $(TIMED)
	@grep -q '^FAILS_VALGRIND_INCLUDE:PATH=.*-NOTFOUND' $(RELEASE)/CMakeCache.txt && { \
	  echo "make instructions needs valgrind's headers: install valgrind (Debian, Fedora)" >&2; exit 1; } || true
	cmake --build --preset release -j $(JOBS) --target split_instructions
	cmake --preset libcxx -DFAILS_BUILD_TESTS=OFF $(TIMED)
	cmake --build --preset libcxx -j $(JOBS) --target split_instructions
	tools/count_instructions --output $(RELEASE) --program libstdc++=$(RELEASE)/split_instructions \
	  --program libc++=build/libcxx/split_instructions $(if $(filter small,$(INSTRUCTION_SIZES)),--small)

# The cost study's plots and tables come from data: `make plot` draws what make bench and
# make instructions left in build/release into build/plots/; `make docs` redraws docs/*.svg
# and the generated parts of the pages below from docs/data/ (it measures nothing: make
# docs-data brings in new results), and `make docs-check` fails if any of them differs from
# what docs/data/ gives. Debian's python3 has the statistics (python3-scipy).
PYTHON_STATS ?= /usr/bin/python3
DOC_PAGES := --page README.md --page docs/cost_study.md --page docs/grade_class.md
plot:
	@tools/install-deps gnuplot-nox python3-scipy python3-numpy
	@for f in bench.json instructions.csv moves.csv cache.csv grade-memory.csv; do \
	  test -s $(RELEASE)/$$f || { echo "make plot: no $(RELEASE)/$$f; run make bench, make instructions and make grade-figures" >&2; exit 1; }; \
	done
	$(PYTHON_STATS) tools/cost_study --data $(RELEASE) --plots build/plots

docs:
	@tools/install-deps gnuplot-nox python3-scipy python3-numpy
	$(PYTHON_STATS) tools/cost_study --data docs/data --plots docs $(DOC_PAGES)

docs-check:
	@tools/install-deps gnuplot-nox python3-scipy python3-numpy
	$(PYTHON_STATS) tools/cost_study --data docs/data --plots docs $(DOC_PAGES) --check

# Copies what make bench, make instructions and make grade-figures left in build/release
# into docs/data/, for make docs.
docs-data:
	mkdir -p docs/data
	cp $(RELEASE)/bench.json $(RELEASE)/instructions.csv $(RELEASE)/moves.csv \
	  $(RELEASE)/cache.csv $(RELEASE)/grade-memory.csv $(RELEASE)/grade-times-*.json docs/data/

# New inputs go to build/fuzz/corpus; the committed seeds in fuzz/corpus are only read.
fuzz:
	@tools/install-deps clang $(RUN_PACKAGES)
	@tools/install-deps $$(tools/clang-packages rt)
	cmake --preset fuzz $(CMAKE_ARGS)
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  name=$${t%_fuzz}; log=$(FUZZ_DIR)/$$name.log; mkdir -p $(FUZZ_DIR)/corpus/$$name; \
	  echo "$$t: fuzzing for $(FUZZ_SECONDS) s, log in $$log"; \
	  $(FUZZ_DIR)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/$$name- $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name \
	    >$$log 2>&1 || { tail -n 40 $$log; echo "$$t: failed" >&2; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' $$log; \
	done

# A generated class file: `make class STUDENTS=1000000 PASS_SHARE=0.5` (fixed seed).
STUDENTS   ?= 1000000
PASS_SHARE ?= 0.5
CLASS_FILE := $(RELEASE)/class-$(STUDENTS)-$(PASS_SHARE).txt
class:
	mkdir -p $(RELEASE)
	tools/make_class --students $(STUDENTS) --share $(PASS_SHARE) > $(CLASS_FILE).part
	mv $(CLASS_FILE).part $(CLASS_FILE)
	@echo "wrote $(CLASS_FILE)"

# grade_class's time, CPU and memory beside its single-thread run, the two-thread floor
# and awk + sort, into build/release/grade-*.json and .csv (GRADE_SIZES students).
GRADE_SIZES ?= 100000 1000000 10000000
grade-figures:
	@tools/install-deps $(RUN_PACKAGES) hyperfine valgrind time python3
	cmake --preset release $(TIMED)
	cmake --build --preset release -j $(JOBS) --target grade_class grade_floor
	tools/grade_class_figures --build $(RELEASE) --output $(RELEASE) --students $(GRADE_SIZES) \
	  --share $(PASS_SHARE)

clean:
	rm -rf build
