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

# The cost study's one command (tools/fails_study), on Debian's python3 for python3-scipy.
PYTHON_STATS ?= /usr/bin/python3
STUDY := PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=tools $(PYTHON_STATS) -m fails_study

.PHONY: all help build run test fuzz bench plot docs docs-check docs-data clean class \
  grade-figures rule-figures workbook-figures grade-instructions instructions demo compare web web-test \
  web-screenshot web-times

all: build

help:
	@echo "make grade_class    build grade_class alone and say where it is: a minute"
	@echo "make install        grade_class and the library into PREFIX (default /usr/local)"
	@echo "make run            build the benchmark (release preset) and run it: seconds"
	@echo "make demo           the finding on this machine, x4 against x2, checked: 4 s on two"
	@echo "                    idle cores (and a first build of the library)"
	@echo "make test           build and run every test of PRESET (release, clang, libcxx, asan,"
	@echo "                    fuzz, ...): about 2 min from a fresh clone on two cores for"
	@echo "                    release (1.5 min of building, then 35 to 39 s of tests)"
	@echo "make bench          the cost study's timings into build/release/: about 25 min on two"
	@echo "                    idle cores (the suite's 20 repetitions, then half a minute of"
	@echo "                    cold-heap runs and 2.5 min of move times)"
	@echo "make compare        your make bench beside the committed docs/data/, and what should"
	@echo "                    hold on any machine checked on it"
	@echo "make instructions   instruction counts under callgrind into build/release/: 2.5 to"
	@echo "                    14 min on two cores; INSTRUCTION_SIZES=small: the smallest"
	@echo "                    sizes, checked against docs/data/"
	@echo "make grade-figures  grade_class timed on plain, CSV and .xlsx classes beside awk + sort"
	@echo "                    and a baseline: 9 min on two idle cores"
	@echo "make rule-figures   grade_class timed under a course's rule of five components beside"
	@echo "                    the default rule, on the CSV class (RULE_SIZES): about 2 min"
	@echo "make workbook-figures  grade_class on a class's CSV, .xlsx and .ods beside other"
	@echo "                    readers of workbooks (xlsx2csv, readxl, openpyxl, pandas, SheetJS),"
	@echo "                    by hand, never in CI: about 15 min on two idle cores"
	@echo "make grade-instructions  grade_class's instructions on the default path beside BEFORE"
	@echo "                    (another build's grade_class), under callgrind: a minute"
	@echo "make docs           redraw docs/ and the README from docs/data/; docs-check: compare"
	@echo "make docs-data      copy fresh results from build/release into docs/data/ (DATA="
	@echo "                    bench, instructions, grade-figures, rule-figures or"
	@echo "                    workbook-figures: one command's alone)"
	@echo "make fuzz           the fuzz preset's tests: each target for FUZZ_SECONDS (default 60)"
	@echo "make class          a generated class file (STUDENTS, PASS_SHARE); class-csv: as CSV;"
	@echo "                    class-ods: as .ods, as LibreOffice Calc saves it"
	@echo "make web            the page build/wasm/grade_class.html, which grades a gradebook"
	@echo "                    in the browser, offline (WebAssembly, with emscripten)"
	@echo "make web-test       the page in headless Chromium beside grade_class, on every"
	@echo "                    gradebook of tests/data: 4 min from a fresh clone on two shared"
	@echo "                    cores (2.3 of them building zlib, expat and libzip), then 16 s"
	@echo "make web-times      the page's time beside grade_class's on a 10,000-student .xlsx"
	@echo "make web-screenshot the picture of the page in docs/grade_class.md"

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

# Google Benchmark runs the suite REPETITIONS times (20 by default), every repetition of every
# case in one random order, at nice -20 where the system allows it (nice says so where it
# does not, and runs the suite all the same), into build/release/bench.json; then the study
# keeps a row a case (bench.csv) and every repetition's time (bench-runs.csv.gz). The filter
# is passed through the environment, so that no character in it needs quoting for make or the
# shell; the parse benchmarks run on their own. Without a filter, the first calls of a few
# large cases in fresh processes (cold-heap.csv), and the time of one move on libstdc++ and,
# where clang and libc++ are installed, on libc++ (move-time.csv).
bench: export FAILS_BENCH_FILTER = $(value BENCH_FILTER)
bench:
	@tools/install-deps bench compare
	$(call configure,release,-DFAILS_BENCH_BUILD_BENCH=ON)
	cmake --build --preset release -j $(JOBS) --target fails_bench_extract_bench fails_bench_move_time
	nice -n -20 $(RELEASE)/bench/extract_bench --benchmark_filter="$${FAILS_BENCH_FILTER:--Parse}" \
	  --benchmark_repetitions="$${REPETITIONS:-20}" --benchmark_enable_random_interleaving=true \
	  --benchmark_min_time=0.05 --benchmark_display_aggregates_only=true \
	  --benchmark_out=$(RELEASE)/bench.json --benchmark_out_format=json
	$(STUDY) summarise $(RELEASE)/bench.json --output $(RELEASE)
	@if [ -z "$$FAILS_BENCH_FILTER" ]; then \
	  $(STUDY) cold-heap --program $(RELEASE)/bench/extract_bench --output $(RELEASE) && \
	  libcxx=; \
	  if command -v clang++ >/dev/null && cmake --preset libcxx -DFAILS_BENCH_BUILD_TESTS=OFF \
	      $(CMAKE_ARGS) >/dev/null && cmake --build --preset libcxx -j $(JOBS) --target fails_bench_move_time; \
	  then libcxx="--program libc++=build/libcxx/bench/move_time"; \
	  else echo "make bench: no libc++ build (clang, libc++-N-dev): libstdc++ alone" >&2; fi; \
	  $(STUDY) moves --output $(RELEASE)/move-time.csv \
	    --program libstdc++=$(RELEASE)/bench/move_time $$libcxx; \
	fi

# The finding in seconds: every method of bench/methods.def, half of the students passing, at
# three doubling sizes beside the committed docs/data/bench.csv; each method's growth from 256
# students and their order checked as make compare checks them.
demo:
	@tools/install-deps build
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_demo
	$(RELEASE)/bench/demo docs/data/bench.csv

# Your make bench beside the committed one: what should hold on any machine checked on yours
# (and on your make instructions, where you ran it), then the committed machine's ratios
# beside yours. CONTENDER is the directory of your bench.csv.
CONTENDER ?= $(RELEASE)
compare:
	@tools/install-deps compare
	@test -s "$(CONTENDER)/bench.csv" || { echo "make compare: no $(CONTENDER)/bench.csv; run make bench" >&2; exit 1; }
	$(STUDY) compare --baseline docs/data --contender "$(CONTENDER)"

# Instructions each case of the cost study runs, counted by callgrind on g++ with
# libstdc++ and on clang with libc++, into build/release/instructions.csv (with moves.csv
# and cache.csv). INSTRUCTION_SIZES=small keeps to the smallest sizes, and checks their
# counts against the same rows of docs/data/, as CI does.
INSTRUCTION_SIZES ?= all
instructions:
	@tools/install-deps instructions
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_split_instructions
	$(call configure,libcxx)
	cmake --build --preset libcxx -j $(JOBS) --target fails_bench_split_instructions
	$(STUDY) instructions \
	  --output $(RELEASE) --program libstdc++=$(RELEASE)/bench/split_instructions \
	  --program libc++=build/libcxx/bench/split_instructions \
	  $(if $(filter small,$(INSTRUCTION_SIZES)),--small --check docs/data)

# The cost study's plots and tables come from data: `make plot` draws what make bench and
# make instructions left in build/release into build/plots/; `make docs` redraws docs/*.svg
# and the generated parts of the pages below from docs/data/ (it measures nothing: make
# docs-data brings in new results), and `make docs-check` fails if any of them differs from
# what docs/data/ gives.
DOC_PAGES := --page README.md --page docs/cost_study.md --page docs/grade_class.md
DATA_bench := bench.csv bench-runs.csv.gz bench-context.json cold-heap.csv move-time.csv
DATA_instructions := instructions.csv moves.csv cache.csv
DATA_grade-figures := grade-memory.csv
STUDY_DATA := $(DATA_bench) $(DATA_instructions) $(DATA_grade-figures)
plot:
	@tools/install-deps docs
	@for f in $(STUDY_DATA); do \
	  test -s $(RELEASE)/$$f || { echo "make plot: no $(RELEASE)/$$f; run make bench, make instructions and make grade-figures" >&2; exit 1; }; \
	done
	$(STUDY) docs --data $(RELEASE) --plots build/plots

docs:
	@tools/install-deps docs
	$(STUDY) docs --data docs/data --plots docs $(DOC_PAGES)

docs-check:
	@tools/install-deps docs
	$(STUDY) docs --data docs/data --plots docs $(DOC_PAGES) --check

# Copies the summaries that make bench, make instructions, make grade-figures and make
# rule-figures left in build/release into docs/data/, for make docs; bench.json, the raw run,
# stays behind.
# DATA=bench, instructions, grade-figures or rule-figures copies what that one command made,
# and nothing older that another left there; DATA=web, what make web-times left in build/wasm;
# DATA=workbook-figures, what make workbook-figures left (by hand only, so not in DATA=all).
DATA ?= all
DATA_all := $(STUDY_DATA) grade-times-*.json rule-times-*.json
DATA_grade-figures += grade-times-*.json
DATA_rule-figures := rule-times-*.json
DATA_workbook-figures := workbook-times-*.json
DATA_web := page-times.json
docs-data:
	@test -n "$(DATA_$(DATA))" || { echo "make docs-data: DATA is all, bench, instructions, grade-figures, rule-figures, workbook-figures or web" >&2; exit 1; }
	mkdir -p docs/data
	cd $(if $(filter web,$(DATA)),$(WASM),$(RELEASE)) && cp $(DATA_$(DATA)) $(CURDIR)/docs/data/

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
	@tools/install-deps class
	mkdir -p $(RELEASE)
	$(STUDY) class --students $(STUDENTS) --share $(PASS_SHARE) > $(CLASS_FILE).part
	mv $(CLASS_FILE).part $(CLASS_FILE)
	@echo "wrote $(CLASS_FILE)"
.PHONY: class-csv
class-csv:
	mkdir -p $(RELEASE)
	$(STUDY) class --students $(STUDENTS) --share $(PASS_SHARE) --csv > $(CLASS_CSV_FILE).part
	mv $(CLASS_CSV_FILE).part $(CLASS_CSV_FILE)
	@echo "wrote $(CLASS_CSV_FILE)"
# `make class-ods` writes the same students as LibreOffice Calc saves them in .ods.
CLASS_ODS_FILE := $(RELEASE)/class-$(STUDENTS)-$(PASS_SHARE).ods
.PHONY: class-ods
class-ods:
	mkdir -p $(RELEASE)
	PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=tools $(PYTHON_STATS) -c "from fails_study.classes \
	  import write_ods; write_ods('$(CLASS_ODS_FILE).part', $(STUDENTS), $(PASS_SHARE))"
	mv $(CLASS_ODS_FILE).part $(CLASS_ODS_FILE)
	@echo "wrote $(CLASS_ODS_FILE)"

# grade_class's time, CPU and memory on the plain class and on the same class as CSV, beside
# its single-thread run, the two-thread baseline and awk + sort, into
# build/release/grade-*.json and .csv (GRADE_SIZES students).
GRADE_SIZES ?= 100000 1000000 10000000
grade-figures:
	@tools/install-deps grade-figures
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class fails_bench_grade_floor
	$(STUDY) grade-figures --build $(RELEASE) --output $(RELEASE) --students $(GRADE_SIZES) \
	  --share $(PASS_SHARE)

# grade_class under a course's rule of five components beside the default rule, each also on
# one thread, on the CSV class of each of RULE_SIZES students, into build/release/rule-times-N.json.
RULE_SIZES ?= 1000000
rule-figures:
	@tools/install-deps grade-figures
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class
	$(STUDY) rule-figures --build $(RELEASE) --output $(RELEASE) --students $(RULE_SIZES) \
	  --share $(PASS_SHARE)

# grade_class on one class as CSV, .xlsx and .ods (WORKBOOK_STUDENTS) beside other readers of
# workbooks installed from Debian and npm (tools/peers), timed side by side, with the load
# before and after and grade_class's instructions a student under callgrind, into
# build/release/workbook-times-N.json. By hand only, never in CI. WORKBOOK_BUILD=DIR measures
# the grade_class of another build instead of building this one's.
WORKBOOK_STUDENTS ?= 100000
WORKBOOK_BUILD ?=
workbook-figures:
	@tools/install-deps workbook-figures
	@if [ -z "$(WORKBOOK_BUILD)" ]; then \
	  { [ -f $(RELEASE)/cmake_install.cmake ] || cmake --preset release; } && \
	  cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class; \
	fi
	mkdir -p $(RELEASE)
	$(STUDY) workbook-figures --build $(or $(WORKBOOK_BUILD),$(RELEASE)) --output $(RELEASE) \
	  --students $(WORKBOOK_STUDENTS) --share $(PASS_SHARE)

# The instructions grade_class runs on the default path (no rule, one thread), under callgrind,
# on the plain and the CSV class of 100,000 students: BEFORE's (another build's grade_class)
# and this one's, and their ratio. The counts are the same in every run from one shell; the
# environment's size moves them by a few thousand instructions.
BEFORE ?=
grade-instructions:
	@test -n "$(BEFORE)" || { echo "make grade-instructions: BEFORE=PROGRAM, the grade_class to count this one's against" >&2; exit 1; }
	@tools/install-deps grade-figures
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class
	$(STUDY) grade-instructions --before "$(BEFORE)" --after $(RELEASE)/grade_class \
	  --classes $(RELEASE) --students 100000 --share $(PASS_SHARE)

# grade_class.html: the library compiled to WebAssembly inside one page that grades a gradebook
# on the teacher's computer, from disk or any static host (the wasm preset, in build/wasm/),
# after zlib, expat and libzip built for it from Debian's sources (tools/build-wasm-deps).
WASM := build/wasm
web:
	@tools/install-deps web
	tools/build-wasm-deps
	$(call configure,wasm)
	cmake --build --preset wasm -j $(JOBS)
	@echo "the page is $(CURDIR)/$(WASM)/grade_class.html: open it in a browser, or put it on any static host"

# The page in Debian's headless Chromium beside grade_class (WEB_PROGRAM, built here from the
# release preset unless named) on every gradebook of tests/data, and its network log.
WEB_PROGRAM ?=
web-test: web
	@if [ -z "$(WEB_PROGRAM)" ]; then \
	  echo "cmake --build --preset release --target fails_bench_grade_class"; \
	  { [ -f $(RELEASE)/cmake_install.cmake ] || cmake --preset release; } && \
	  cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class; \
	fi
	PAGE=$(WASM)/grade_class.html PROGRAM=$(or $(WEB_PROGRAM),$(RELEASE)/grade_class) \
	  node --test --test-concurrency=1 tests/web/page_test.mjs

# The page's time beside grade_class's on a 10,000-student .xlsx (STUDENTS), side by side in one
# run, and its size as served and gzipped, into build/wasm/page-times.json; make docs-data
# DATA=web copies it into docs/data/.
web-times: web
	$(call configure,release)
	cmake --build --preset release -j $(JOBS) --target fails_bench_grade_class
	PAGE=$(WASM)/grade_class.html PROGRAM=$(RELEASE)/grade_class OUT=$(WASM)/page-times.json \
	  STUDENTS=$(or $(filter-out 1000000,$(STUDENTS)),10000) node tests/web/time_page.mjs

# The picture of the page in docs/grade_class.md, taken by the same headless Chromium.
web-screenshot: web
	PAGE=$(WASM)/grade_class.html OUT=docs/grade_class_page.png node tests/web/screenshot.mjs

clean:
	rm -rf build
