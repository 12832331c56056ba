# Thin wrapper around CMake: `make run` runs the benchmark, `make test` runs every test.
BUILD_DIR  ?= build
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := cmake g++ make libgtest-dev libgmock-dev

.PHONY: all run test deps configure build clean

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

clean:
	rm -rf $(BUILD_DIR)
