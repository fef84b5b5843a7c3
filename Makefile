# The two entry points: `make run` starts a node, `make test` runs every test.
#
# Two build trees, each built only by the command that needs it:
#   build/       optimised (gcc, -O2): `make run` builds the node's programs
#                there; `make build` builds everything there (tests included,
#                for running single tests or benchmarks by hand).
#   build-asan/  instrumented (clang, AddressSanitizer and
#                UndefinedBehaviorSanitizer on every library and program; the
#                tests' own code is not instrumented; the fuzz targets are
#                libFuzzer binaries): `make test` builds it and runs every test
#                there, once (integration and e2e tests one process per suite).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all setup configure build programs asan-configure asan-build test run clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# What a node runs: the programs and service plug-ins, not the tests.
programs: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target programs

asan-configure:
	@bash scripts/setup.sh --fuzz
	@if [ ! -f $(ASAN_DIR)/build.ninja ]; then \
		CC=clang CXX=clang++ cmake -S . -B $(ASAN_DIR) -G Ninja \
			-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_SANITIZE=ON; \
	fi

asan-build: asan-configure
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# Every test but benchmarks (unit, integration, e2e, fuzz), each once, in the
# instrumented tree; ends with CTest's summary, and any failure fails the
# target. The tests that mostly wait (integration, e2e: processes, sockets,
# timers) run side by side, SW_TEST_WAITING_PER_CORE of them on one of the
# JOBS cores; a test that computes (unit, fuzz) takes a whole core
# (cmake/Testing.cmake): CTest shares the cores out by the resource file
# written here.
# At most MAX_TEST_SLOTS at once whatever the core count: an instrumented
# node of an e2e test holds about a gigabyte, and the machines have 24 GiB.
ASAN_RESOURCES = $(abspath $(ASAN_DIR))/test-cpus.json
MAX_TEST_SLOTS ?= 18
test: asan-build
	@per=$$(sed -n 's/^SW_TEST_WAITING_PER_CORE:[A-Z]*=//p' $(ASAN_DIR)/CMakeCache.txt); \
	slots=$$(( $(JOBS) * $${per:-1} )); \
	[ $$slots -le $(MAX_TEST_SLOTS) ] || slots=$(MAX_TEST_SLOTS); \
	printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": [{"id": "0", "slots": %d}]}]}\n' \
		$$slots > $(ASAN_RESOURCES); \
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $$slots --resource-spec-file $(ASAN_RESOURCES)

# Builds the node's programs, creates a node under var/ and starts it in the
# foreground.
run: programs
	@bash scripts/run-node.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)
