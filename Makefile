# Thin wrapper around CMake: `make run` runs the benchmark, `make test` runs every test,
# `make fuzz` fuzzes the record reader for FUZZ_SECONDS seconds, `make bench` runs the
# benchmark suite into $(BUILD_DIR)/bench.json and `make plot` draws it in docs/.
BUILD_DIR  ?= build
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60

BUILD_PACKAGES := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev

.PHONY: all run test fuzz bench plot deps configure build clean

# Timings are only worth having from an optimized build.
run bench: CMAKE_ARGS += -DCMAKE_BUILD_TYPE=Release

BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
              --benchmark_min_time=0.25

all: build

deps:
	@tools/install-deps $(BUILD_PACKAGES)

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ext_main
	./$(BUILD_DIR)/ext_main

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target extract_bench
	$(BUILD_DIR)/bench/extract_bench $(BENCH_ARGS) \
	  --benchmark_out=$(BUILD_DIR)/bench.json --benchmark_out_format=json

plot:
	@command -v gnuplot >/dev/null 2>&1 || { \
	  echo "make plot needs gnuplot: install it with 'apt-get install gnuplot-nox'" >&2; exit 1; }
	@command -v python3 >/dev/null 2>&1 || { \
	  echo "make plot needs python3: install it with 'apt-get install python3'" >&2; exit 1; }
	@test -f $(BUILD_DIR)/bench.json || { \
	  echo "make plot: no $(BUILD_DIR)/bench.json yet; run 'make bench' first" >&2; exit 1; }
	python3 tools/plot_bench.py $(BUILD_DIR)/bench.json docs/extract_cost.svg

# New inputs go to $(FUZZ_DIR)/corpus; the committed seeds in fuzz/corpus are only read.
fuzz:
	@tools/install-deps cmake make clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFAILS_FUZZ=ON -DFAILS_BUILD_TESTS=OFF -DFAILS_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target read_fuzz
	mkdir -p $(FUZZ_DIR)/corpus
	$(FUZZ_DIR)/fuzz/read_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_DIR)/ \
	  $(FUZZ_DIR)/corpus fuzz/corpus

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
