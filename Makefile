# Everything a fresh Debian 12 machine needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test test-unit test-asan test-fuzz test-web bench clean

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target ploverly-server
	./$(BUILD)/server/net/ploverly-server

test: build
	$(MAKE) --no-print-directory test-unit test-asan test-fuzz test-web

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Unit tests (everything but the socket-level integration tests) again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPLOVERLY_SANITIZE=ON -DPLOVERLY_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target ploverly_unit_tests
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit --timeout 300

# Short, bounded fuzzing runs of every libFuzzer target (clang).
test-fuzz:
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVERLY_FUZZ=ON -DPLOVERLY_TESTS=OFF -DPLOVERLY_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target ploverly_fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD)

# Browser tests: the real server, real headless Chromium through Playwright.
test-web: build
	node tests/web/run.mjs $(BUILD)

# Micro-benchmarks, then the load tool at 100 and 1,000 phones in one room
# (BENCH_PHONES=100,1000,3000 for more).
BENCH_PHONES ?= 100,1000
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	node bench/load.mjs --build $(BUILD) --phones $(BENCH_PHONES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
