# The two entry points: `make run` starts a node, `make test` runs every test.
BUILD_DIR ?= build
# The instrumented build (AddressSanitizer and UndefinedBehaviorSanitizer) of
# the unit tests and fuzz replays.
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all setup configure build asan-build test run bench clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

asan-build: setup
	@if [ ! -f $(ASAN_DIR)/build.ninja ]; then \
		cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_SANITIZE=ON; \
	fi
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# Every test but benchmarks: the integration, e2e and fuzz tests in the
# default build, then the unit tests and fuzz replays under the sanitizers
# (the unit tests run there only, see SW_UNIT_TESTS in cmake/Testing.cmake);
# each run ends with CTest's summary, and any failure in either fails the
# target.
test: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_UNIT_TESTS=OFF; \
	else \
		cmake $(BUILD_DIR) -DSW_UNIT_TESTS=OFF > /dev/null; \
	fi
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@status=0; \
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) || status=1; \
	$(MAKE) --no-print-directory asan-build || exit 1; \
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L 'unit|fuzz' || status=1; \
	exit $$status

# Builds, creates a node under var/ and starts it in the foreground.
run: build
	@bash scripts/run-node.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)
