# Thin wrapper around CMake: `make run` runs the benchmark, `make test` runs every test,
# `make fuzz` fuzzes the record reader for FUZZ_SECONDS seconds.
BUILD_DIR  ?= build
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 60

BUILD_PACKAGES := cmake g++ make libgtest-dev libgmock-dev

.PHONY: all run test fuzz deps configure build clean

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

# New inputs go to $(FUZZ_DIR)/corpus; the committed seeds in fuzz/corpus are only read.
fuzz:
	@tools/install-deps cmake make clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFAILS_FUZZ=ON -DFAILS_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target read_fuzz
	mkdir -p $(FUZZ_DIR)/corpus
	$(FUZZ_DIR)/fuzz/read_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_DIR)/ \
	  $(FUZZ_DIR)/corpus fuzz/corpus

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
