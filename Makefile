# Thin wrapper around CMake: `make run` runs the benchmark, `make test` runs every test,
# `make fuzz` runs each fuzz target for FUZZ_SECONDS seconds, `make bench` runs the
# benchmark suite into $(BUILD_DIR)/bench.json, `make instructions` counts each split's
# instructions into $(BUILD_DIR)/instructions.csv, and `make plot` draws both in docs/.
# `make class` writes a generated class file; `make grade-figures` measures grade_class.
BUILD_DIR  ?= build
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := read_fuzz class_file_fuzz
# A Google Benchmark regular expression, taken as written: `make bench BENCH_FILTER='/256$'`.
BENCH_FILTER ?=
# Repetitions run in random order, so that a slow spell of a shared machine spreads over
# every case instead of landing on one; the JSON keeps every repetition for the spreads.
BENCH_ARGS   ?= --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
                --benchmark_min_time=0.05 --benchmark_display_aggregates_only=true

# What each goal needs beyond a C++17 compiler, CMake and make (Debian package names).
RUN_PACKAGES   := libfast-float-dev
TEST_PACKAGES  := $(RUN_PACKAGES) libgtest-dev libgmock-dev
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev

.PHONY: all run test fuzz bench plot build clean class grade-figures instructions

# Timings are only worth having from an optimized build, whatever else CMAKE_ARGS says.
run bench: override CMAKE_ARGS += -DCMAKE_BUILD_TYPE=Release
test: override CMAKE_ARGS += -DFAILS_BUILD_TESTS=ON
bench: override CMAKE_ARGS += -DFAILS_BUILD_BENCH=ON

all: build

build:
	@tools/install-deps $(TEST_PACKAGES)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run:
	@tools/install-deps $(RUN_PACKAGES)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ext_main
	./$(BUILD_DIR)/ext_main

test:
	@tools/install-deps $(TEST_PACKAGES)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error

# The filter is passed through the environment, so that no character in it needs
# quoting for make or the shell.
bench: export FAILS_BENCH_FILTER = $(value BENCH_FILTER)
bench:
	@tools/install-deps $(BENCH_PACKAGES)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target extract_bench
	$(BUILD_DIR)/bench/extract_bench $(BENCH_ARGS) \
	  $${FAILS_BENCH_FILTER:+"--benchmark_filter=$$FAILS_BENCH_FILTER"} \
	  --benchmark_out=$(BUILD_DIR)/bench.json --benchmark_out_format=json \
	  || { rm -f $(BUILD_DIR)/bench.json; exit 1; }

# Instructions each way of splitting runs, counted by callgrind, into
# $(BUILD_DIR)/instructions.csv. INSTRUCTION_SIZES=small stops at 512 students.
INSTRUCTION_SIZES ?= all
instructions: override CMAKE_ARGS += -DCMAKE_BUILD_TYPE=Release
instructions:
	@tools/install-deps $(RUN_PACKAGES) valgrind
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	@grep -q '^FAILS_VALGRIND_INCLUDE:PATH=.*-NOTFOUND' $(BUILD_DIR)/CMakeCache.txt && { \
	  echo "make instructions needs valgrind's headers: install valgrind (Debian, Fedora, Homebrew)" >&2; exit 1; } || true
	cmake --build $(BUILD_DIR) -j $(JOBS) --target split_instructions
	tools/count_instructions $(BUILD_DIR)/split_instructions $(BUILD_DIR)/instructions.csv \
	  $(if $(filter small,$(INSTRUCTION_SIZES)),512 512)

plot:
	@command -v gnuplot >/dev/null 2>&1 || { \
	  echo "make plot needs gnuplot: install gnuplot-nox (Debian), gnuplot (Fedora, Homebrew)" >&2; exit 1; }
	@command -v python3 >/dev/null 2>&1 || { \
	  echo "make plot needs python3" >&2; exit 1; }
	@test -s $(BUILD_DIR)/bench.json || { \
	  echo "make plot: no results in $(BUILD_DIR)/bench.json; run 'make bench' first" >&2; exit 1; }
	@test -s $(BUILD_DIR)/instructions.csv || \
	  echo "make plot: no $(BUILD_DIR)/instructions.csv; run 'make instructions' for the counts" >&2
	python3 tools/plot_bench.py $(BUILD_DIR)/bench.json $(BUILD_DIR)/instructions.csv docs

# New inputs go to $(FUZZ_DIR)/corpus; the committed seeds in fuzz/corpus are only read.
fuzz:
	@tools/install-deps clang libclang-rt-14-dev $(RUN_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFAILS_FUZZ=ON -DFAILS_BUILD_TESTS=OFF -DFAILS_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)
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
class:
	mkdir -p $(BUILD_DIR)
	python3 tools/make_class.py $(STUDENTS) $(PASS_SHARE) > $(BUILD_DIR)/class-$(STUDENTS)-$(PASS_SHARE).txt
	@echo "wrote $(BUILD_DIR)/class-$(STUDENTS)-$(PASS_SHARE).txt"

# grade_class's speed beside awk + sort, its peak memory and its allocations a record.
grade-figures: override CMAKE_ARGS += -DCMAKE_BUILD_TYPE=Release
grade-figures:
	@tools/install-deps $(RUN_PACKAGES) hyperfine valgrind
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target grade_class
	tools/grade_class_figures $(BUILD_DIR)/grade_class $(STUDENTS) $(PASS_SHARE)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
