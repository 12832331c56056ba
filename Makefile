# Thin goals over CMake's presets (CMakePresets.json), which hold every setting of each kind
# of build, each in its own directory under build/; and the steps that make the cost
# study's data. `make help` lists them with how long each takes.
PRESET     ?= release
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# A Google Benchmark regular expression, taken as written: `make bench BENCH_FILTER='/256/'`.
BENCH_FILTER ?=

RELEASE := build/release

# Each goal first installs whatever is missing of what it needs: tools/install-deps GOAL, from
# the one list, tools/packages.txt. make test's needs follow its preset.
TEST_NEEDS = $(or $(TEST_NEEDS_$(PRESET)),test)
TEST_NEEDS_clang     := clang
TEST_NEEDS_libcxx    := libcxx
TEST_NEEDS_ci-libcxx := libcxx
TEST_NEEDS_fuzz      := fuzz
TEST_NEEDS_ci-clang  := lint

# Configures build/PRESET with its preset only when it has not been, when CMakePresets.json
# changed since, or when arguments ask for something (`cmake --build` itself reconfigures
# when a CMakeLists.txt changes). Usage: $(call configure,PRESET[,ARGS]).
configure = $(if $(strip $(2) $(CMAKE_ARGS)),cmake --preset $(1) $(2) $(CMAKE_ARGS),@if \
  [ ! -f build/$(1)/cmake_install.cmake ] || [ CMakePresets.json -nt build/$(1)/CMakeCache.txt ]; \
  then echo "cmake --preset $(1)"; cmake --preset $(1); fi)

.PHONY: grade_class install
.PHONY: all help build run test fuzz bench plot docs docs-check docs-data clean class \
  grade-figures instructions demo compare bench-loaded bench-later

all: build

help:
	@echo "make grade_class    build grade_class alone and say where it is: a minute"
	@echo "make install        grade_class and the library into PREFIX (default /usr/local)"
	@echo "make run            build the benchmark (release preset) and run it: seconds"
	@echo "make demo           the finding on this machine, x4 against x2: 4 s on two idle cores,"
	@echo "                    18 s on two cores loaded six deep (and a first build of the library)"
	@echo "make test           build and run every test of PRESET (release, clang, libcxx, asan,"
	@echo "                    fuzz, ...): 3.5 min from a fresh clone on two cores for release"
	@echo "                    (2 min of building, 1.5 min of tests)"
	@echo "make bench          the cost study's timings into build/release/: 25 min on two idle"
	@echo "                    cores (the suite's 20 runs 21 min, about 62 s each; then half a"
	@echo "                    minute of cold-heap runs and 2.5 min of move times)"
	@echo "make bench-later    the suite again on the idle machine, an hour or more after make"
	@echo "                    bench: 21 min"
	@echo "make bench-loaded   the suite again beside a CPU-bound job on each core: 23 min"
	@echo "make compare        your make bench beside the committed docs/data/bench.json"
	@echo "                    (CONTENDER=build/release/bench-loaded.json for the loaded rerun)"
	@echo "make instructions   instruction counts under callgrind into build/release/: 2.5 to"
	@echo "                    14 min on two cores"
	@echo "make grade-figures  grade_class timed on plain and CSV classes beside awk + sort and a"
	@echo "                    baseline: 14 min on two idle cores"
	@echo "make docs           redraw docs/ and the README from docs/data/; docs-check: compare"
	@echo "make docs-data      copy fresh results from build/release into docs/data/"
	@echo "make fuzz           the fuzz preset's tests: each target for FUZZ_SECONDS (default 60)"
	@echo "make class          a generated class file (STUDENTS, PASS_SHARE); class-csv: as CSV"

build:
	@tools/install-deps $(TEST_NEEDS)
	$(call configure,$(PRESET))
	cmake --build --preset $(PRESET) -j $(JOBS)

# grade_class for a teacher: the program alone, with just what it needs, then where it is.
grade_class:
	@tools/install-deps build
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class
	@echo "grade_class is $(CURDIR)/$(RELEASE)/grade_class (make install puts it on the path)"

# The library, its headers and package files, and grade_class, under PREFIX.
PREFIX ?= /usr/local
install: grade_class
	cmake --build --preset release -j $(JOBS) --target fails_bench
	cmake --install $(RELEASE) --prefix "$(PREFIX)"

run:
	@tools/install-deps build
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_ext_main
	$(RELEASE)/ext_main

test:
	@tools/install-deps $(TEST_NEEDS)
	$(call configure,$(PRESET))
	cmake --build --preset $(PRESET) -j $(JOBS)
	ctest --preset $(PRESET)

# The filter is passed through the environment, so that no character in it needs
# quoting for make or the shell. REPETITIONS runs of the whole suite, 20 by default; then
# the first calls of a few large cases in fresh processes (bench-cold-heap.json), and the
# time of one move on libstdc++ and, where clang and libc++ are installed, on libc++
# (move-time.csv). A filter times the suite alone.
bench: export FAILS_BENCH_FILTER = $(value BENCH_FILTER)
bench:
	@tools/install-deps bench
	$(call configure,release,-DFAILS_BENCH_BUILD_BENCH=ON)
	cmake --build --preset release -j $(JOBS) --target fails_bench_extract_bench fails_bench_move_time
	tools/run_bench --program $(RELEASE)/bench/extract_bench --output $(RELEASE)/bench.json \
	  --repetitions "$${REPETITIONS:-20}" --filter "$$FAILS_BENCH_FILTER"
	@if [ -z "$$FAILS_BENCH_FILTER" ]; then \
	  tools/run_bench --cold-heap --program $(RELEASE)/bench/extract_bench \
	    --output $(RELEASE)/bench-cold-heap.json && \
	  libcxx=; \
	  if command -v clang++ >/dev/null && cmake --preset libcxx -DFAILS_BENCH_BUILD_TESTS=OFF \
	      $(CMAKE_ARGS) >/dev/null && cmake --build --preset libcxx -j $(JOBS) --target fails_bench_move_time; \
	  then libcxx="--program libc++=build/libcxx/bench/move_time"; \
	  else echo "make bench: no libc++ build (clang, libc++-N-dev): libstdc++ alone" >&2; fi; \
	  tools/time_moves --output $(RELEASE)/move-time.csv \
	    --program libstdc++=$(RELEASE)/bench/move_time $$libcxx; \
	fi

# The suite again as make bench runs it, into build/release/bench-NAME.json. bench-later
# runs it on the idle machine at least an hour after make bench: how far each ratio moves
# from one session to the next, which the committed intervals reach to. bench-loaded runs it
# beside a CPU-bound job on every core (yes > /dev/null): the rerun those intervals must
# hold (make compare CONTENDER=build/release/bench-loaded.json).
bench-loaded: RERUN_FLAGS := --beside-load
bench-loaded bench-later: export FAILS_BENCH_FILTER = $(value BENCH_FILTER)
bench-loaded bench-later:
	@tools/install-deps bench
	$(call configure,release,-DFAILS_BENCH_BUILD_BENCH=ON)
	cmake --build --preset release -j $(JOBS) --target fails_bench_extract_bench
	tools/run_bench $(RERUN_FLAGS) --program $(RELEASE)/bench/extract_bench \
	  --output $(RELEASE)/$@.json --repetitions "$${REPETITIONS:-20}" \
	  --filter "$$FAILS_BENCH_FILTER"

# The finding in seconds: front insertion, the deque and split_fails at three doubling
# sizes, beside the same ratios in the committed data.
demo:
	@tools/install-deps build
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_demo
	$(RELEASE)/bench/demo docs/data/bench.json

# Your make bench beside the committed one, each quoted ratio with a significance test.
CONTENDER ?= $(RELEASE)/bench.json
compare:
	@tools/install-deps compare
	@test -s "$(CONTENDER)" || { echo "make compare: no $(CONTENDER); run make bench" >&2; exit 1; }
	$(PYTHON_STATS) tools/compare_bench --baseline docs/data/bench.json --contender "$(CONTENDER)" \
	  $(if $(wildcard docs/data/bench-later.json),--other-session docs/data/bench-later.json)

# Instructions each case of the cost study runs, counted by callgrind on g++ with
# libstdc++ and on clang with libc++, into build/release/instructions.csv (with moves.csv
# and cache.csv). INSTRUCTION_SIZES=small keeps to the smallest sizes.
INSTRUCTION_SIZES ?= all
instructions:
	@tools/install-deps instructions
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_split_instructions
	$(call configure,libcxx)
	cmake --build --preset libcxx -j $(JOBS) --target fails_bench_split_instructions
	tools/count_instructions --output $(RELEASE) --program libstdc++=$(RELEASE)/bench/split_instructions \
	  --program libc++=build/libcxx/bench/split_instructions $(if $(filter small,$(INSTRUCTION_SIZES)),--small)

# The cost study's plots and tables come from data: `make plot` draws what make bench and
# make instructions left in build/release into build/plots/; `make docs` redraws docs/*.svg
# and the generated parts of the pages below from docs/data/ (it measures nothing: make
# docs-data brings in new results), and `make docs-check` fails if any of them differs from
# what docs/data/ gives. Debian's python3 has the statistics (python3-scipy).
PYTHON_STATS ?= /usr/bin/python3
DOC_PAGES := --page README.md --page docs/cost_study.md --page docs/grade_class.md
plot:
	@tools/install-deps docs
	@for f in bench.json bench-cold-heap.json move-time.csv instructions.csv moves.csv cache.csv \
	    grade-memory.csv; do \
	  test -s $(RELEASE)/$$f || { echo "make plot: no $(RELEASE)/$$f; run make bench, make instructions and make grade-figures" >&2; exit 1; }; \
	done
	$(PYTHON_STATS) tools/cost_study --data $(RELEASE) --plots build/plots

docs:
	@tools/install-deps docs
	$(PYTHON_STATS) tools/cost_study --data docs/data --plots docs $(DOC_PAGES)

docs-check:
	@tools/install-deps docs
	$(PYTHON_STATS) tools/cost_study --data docs/data --plots docs $(DOC_PAGES) --check

# Copies what make bench, make instructions and make grade-figures left in build/release
# into docs/data/, for make docs, with make bench-later's and make bench-loaded's reruns
# where there are any.
docs-data:
	mkdir -p docs/data
	cp $(RELEASE)/bench.json $(RELEASE)/bench-cold-heap.json $(RELEASE)/move-time.csv \
	  $(RELEASE)/instructions.csv $(RELEASE)/moves.csv \
	  $(RELEASE)/cache.csv $(RELEASE)/grade-memory.csv $(RELEASE)/grade-times-*.json docs/data/
	for f in bench-later.json bench-loaded.json; do \
	  if [ -s $(RELEASE)/$$f ]; then cp $(RELEASE)/$$f docs/data/; fi; \
	done

# The fuzz preset's tests, each target for FUZZ_SECONDS; new inputs go to build/fuzz/fuzz/corpus,
# the committed seeds in fuzz/corpus are only read.
FUZZ_SECONDS ?= 60
fuzz:
	@tools/install-deps fuzz
	$(call configure,fuzz,-DFAILS_BENCH_FUZZ_SECONDS=$(FUZZ_SECONDS))
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz --timeout $$(($(FUZZ_SECONDS) * 2 + 60))

# A generated class file: `make class STUDENTS=1000000 PASS_SHARE=0.5` (fixed seed);
# `make class-csv` writes the same students as a spreadsheet's CSV (grade_class --missing skip).
STUDENTS   ?= 1000000
PASS_SHARE ?= 0.5
CLASS_FILE := $(RELEASE)/class-$(STUDENTS)-$(PASS_SHARE).txt
CLASS_CSV_FILE := $(RELEASE)/class-$(STUDENTS)-$(PASS_SHARE).csv
class:
	mkdir -p $(RELEASE)
	tools/make_class --students $(STUDENTS) --share $(PASS_SHARE) > $(CLASS_FILE).part
	mv $(CLASS_FILE).part $(CLASS_FILE)
	@echo "wrote $(CLASS_FILE)"
.PHONY: class-csv
class-csv:
	mkdir -p $(RELEASE)
	tools/make_class --students $(STUDENTS) --share $(PASS_SHARE) --csv > $(CLASS_CSV_FILE).part
	mv $(CLASS_CSV_FILE).part $(CLASS_CSV_FILE)
	@echo "wrote $(CLASS_CSV_FILE)"

# grade_class's time, CPU and memory on the plain class and on the same class as CSV, beside
# its single-thread run, the two-thread baseline and awk + sort, into
# build/release/grade-*.json and .csv (GRADE_SIZES students).
GRADE_SIZES ?= 100000 1000000 10000000
grade-figures:
	@tools/install-deps grade-figures
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class fails_bench_grade_floor
	tools/grade_class_figures --build $(RELEASE) --output $(RELEASE) --students $(GRADE_SIZES) \
	  --share $(PASS_SHARE)

clean:
	rm -rf build
