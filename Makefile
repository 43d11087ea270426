# Everything a fresh Debian 12 machine needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Optimised without debug information: the test build compiles about a third
# faster that way, which matters on a two-core machine. For a debugger, run
# `make BUILD_TYPE=RelWithDebInfo BUILD=build-dbg ...`.
BUILD_TYPE ?= Release

.PHONY: setup configure build run run-panel run-designer test test-unit test-asan test-fuzz test-web bench clean

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target ploverly-server
	./$(BUILD)/server/net/ploverly-server

# The control panel: the server with its desktop window.
run-panel: configure
	cmake --build $(BUILD) -j $(JOBS) --target Ploverly
	./$(BUILD)/panel/Ploverly

# Packwright, the pack designer.
run-designer: configure
	cmake --build $(BUILD) -j $(JOBS) --target Packwright
	./$(BUILD)/designer/Packwright

test: build
	$(MAKE) --no-print-directory test-unit test-asan test-fuzz test-web

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Unit tests (everything but the socket-level integration tests) and the
# desktop tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
# The toolkit's own process-long caches are not reported as leaks.
test-asan:
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
	  -DPLOVERLY_SANITIZE=ON -DPLOVERLY_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target ploverly_unit_tests
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/panel/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L 'unit|desktop' --timeout 300

# Short, bounded fuzzing runs of every libFuzzer target (clang).
test-fuzz:
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" -DCMAKE_C_FLAGS_RELEASE="-O1 -g1" -DPLOVERLY_FUZZ=ON -DPLOVERLY_TESTS=OFF -DPLOVERLY_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target ploverly_fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD)

# Browser tests: the real server, real headless Chromium through Playwright.
test-web: build
	node tests/web/run.mjs $(BUILD)

# Micro-benchmarks, then the load tool at 100 and 1,000 phones in one room
# (BENCH_PHONES=100,1000,3000 for more), then 2,000 rooms of 8 phones
# (BENCH_ROOMS=0 leaves that run out).
BENCH_PHONES ?= 100,1000
BENCH_ROOMS ?= 2000
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	node bench/load.mjs --build $(BUILD) --phones $(BENCH_PHONES)
	@[ "$(BENCH_ROOMS)" = 0 ] || node bench/load.mjs --build $(BUILD) --rooms $(BENCH_ROOMS) --per-room 8

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
