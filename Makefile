# make run   - install what is missing, build the release program, run it
# make test  - install what is missing, build with sanitizers, run every test
# make build - release build only
# make bench - build and run the benchmarks
# make fuzz  - build the libFuzzer targets (clang) and run each for FUZZ_RUNS inputs
# make unity-check - list the source files that clash inside a unity batch, and those that do not compile alone
# make gcc-check - build the program, the tile tests, the base tests and every benchmark (not run) with g++, the tile code optimised (make test runs from it the tests that check bytes and the allocator's)
# make tile-pictures - build every fixture World tile and draw it (build/tile-pictures/index.html)
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_RUNS ?= 1000000
CMAKE_GEN := -G Ninja

.PHONY: run test ctest test-resources test-build gcc-check unity-check build bench deps unit e2e ui clean fuzz fuzz-build tile-pictures

deps:
	@bash scripts/deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DOV_TESTS=OFF

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target daderururariz

run: build
	$(RELEASE)/daderururariz $(ARGS)

# The sanitizer build compiles with clang: its undefined-behaviour checks keep their
# records out of the address checks' globals, so the test programs are a third of the
# size and start four times faster (ctest starts one process per test case). A tree
# made with another compiler (no stamp of this one) is made again from scratch.
ASAN_CC := clang-14
ASAN_CXX := clang++-14
$(ASAN)/.compiler-$(ASAN_CXX):
	rm -rf $(ASAN)
	mkdir -p $(ASAN) && touch $@

# The tests that check bytes, not memory, run from the g++ tree's test binaries (see
# OV_BYTE_TESTS_TREE in cmake/modules.cmake); a tree configured before is configured again.
GCC_CHECK := build/gcc-check
$(ASAN)/.bytes-tree: $(ASAN)/.compiler-$(ASAN_CXX)
	touch $@
$(ASAN)/build.ninja: $(ASAN)/.compiler-$(ASAN_CXX) $(ASAN)/.bytes-tree
	CC=$(ASAN_CC) CXX=$(ASAN_CXX) cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DOV_SANITIZE=ON -DOV_TESTS=ON \
	  -DOV_BYTE_TESTS_TREE=$(abspath $(GCC_CHECK))

# Unit and end-to-end tests, and every fuzz target over its seeds plus a few seconds of
# changed seeds, run under ctest; the browser tests under node's runner. The table at
# the end gives the wall and CPU time of each step.
# One test more at a time than cores: the end-to-end tests mostly wait on the program
# they start, and the few that read the machine's process list run one at a time, a
# chain that keeps a slot of its own.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
# Browser test files at a time: each waits mostly on its program and its browser.
UI_JOBS ?= 2
# Heavy tests at a time (the World fixture tests and the others named in
# cmake/modules.cmake, each a "heavy" resource slot): one per HEAVY_TEST_GB of the memory
# available when the tests start, at least one. They start first and keep their slots
# busy; the light tests fill the other jobs. (A whole-tile test peaks at 2-2.6 GB under
# the sanitizers, a second-process one at about twice that while its child builds.)
HEAVY_TEST_GB ?= 4
HEAVY_TESTS ?= $(shell awk -v gb=$(HEAVY_TEST_GB) '/^MemAvailable:/ { n = int($$2 / 1048576 / gb) } \
  END { print (n < 1) ? 1 : n }' /proc/meminfo 2>/dev/null || echo 1)
TEST_RESOURCES := $(ASAN)/test-resources.json
# make test's ctest line; `make ctest CTEST_ARGS='-R Fixture'` runs it on some tests of
# the built tree.
CTEST_RUN = env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir $(ASAN) --output-on-failure -j $(TEST_JOBS) --timeout 600 \
  --resource-spec-file $(abspath $(TEST_RESOURCES)) $(CTEST_ARGS)
TIMES := build/make-test-times.txt
TIMED := bash scripts/timed.sh $(TIMES)
test: deps
	@mkdir -p build && : > $(TIMES)
	@$(TIMED) build $(MAKE) --no-print-directory test-build
	@$(TIMED) "g++ build" $(MAKE) --no-print-directory gcc-check
	@$(MAKE) --no-print-directory test-resources
	@$(TIMED) "unit+e2e+fuzz tests" $(CTEST_RUN)
	@$(TIMED) "browser tests" env OV_BIN=$(abspath $(ASAN))/daderururariz ASAN_OPTIONS=detect_leaks=0 \
	  UI_JOBS=$(UI_JOBS) bash tests/ui/run.sh
	@$(TIMED) --report

# (the tests that check bytes run from the g++ tree: make gcc-check builds them)
ctest: test-resources
	$(CTEST_RUN)

# The resource spec of the test run: HEAVY_TESTS slots of "heavy". And the times ctest
# orders the tests by, the costliest first: those of the tree's last run, or in a tree
# without any (a fresh clone) those of tests/test-costs.txt, a whole run's (ctest's own
# format: test, runs, seconds). A test missing from it starts after those it names.
COST_DATA := $(ASAN)/Testing/Temporary/CTestCostData.txt
test-resources:
	@mkdir -p $(ASAN)
	@printf '{"version": {"major": 1, "minor": 0}, "local": [{"heavy": [{"id": "0", "slots": %d}]}]}\n' \
	  $(HEAVY_TESTS) > $(TEST_RESOURCES)
	@echo "heavy tests at a time: $(HEAVY_TESTS)"
	@[ -s $(COST_DATA) ] || { mkdir -p $(dir $(COST_DATA)) && cp tests/test-costs.txt $(COST_DATA); }

# The tests run a clang build; the program ships built by g++ (make build), so every
# make test also builds the program with g++, unoptimised (the check is that it compiles):
# a source g++ refuses fails here. The same tree, without the sanitizers and with the tile
# module optimised (OV_OPTIMISE_TILE), builds the tile tests too: the sanitizer tree's
# ctest runs those that check bytes, not memory, from it (OV_BYTE_TESTS_TREE in
# cmake/modules.cmake), in a fraction of their time under the sanitizers. (Debug: the
# asserts stay on. ccache keeps it cheap after the first run. A tree configured with other
# settings, no stamp of these, is configured again.) The tree also builds every benchmark
# program, unoptimised, without running one (the target `benchmarks`): a benchmark that no
# longer compiles or links fails make test, not first make bench.
GCC_CHECK_STAMP := $(GCC_CHECK)/.settings-O0-tile-O1-tile-tests-benchmarks
$(GCC_CHECK_STAMP):
	mkdir -p $(GCC_CHECK) && touch $@
$(GCC_CHECK)/build.ninja: $(GCC_CHECK_STAMP)
	cmake -S . -B $(GCC_CHECK) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" -DOV_OPTIMISE_TILE=ON \
	  -DOV_TESTS=ON -DOV_BENCH=ON

gcc-check: $(GCC_CHECK)/build.ninja
	cmake --build $(GCC_CHECK) -j $(JOBS) --target daderururariz tile_tests base_tests benchmarks

# Everything make test runs: the sanitizer build (its fuzz targets replay their seeds
# without libFuzzer; `make fuzz` builds the libFuzzer ones).
test-build: $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

# Lists the source files that clash inside a unity batch (see cmake/speed.cmake).
unity-check:
	JOBS=$(JOBS) bash scripts/unity_check.sh

# The fuzz targets build with clang in their own folder (only the targets, not the
# program or the unit tests).
$(FUZZ)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
	  -DOV_FUZZ=ON -DOV_TESTS=OFF

fuzz-build: deps $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets

# FUZZ_RUNS inputs per target (default 10^6); FUZZ_TARGETS="a b" picks some;
# FUZZ_JOBS targets at once.
fuzz: fuzz-build
	FUZZ_RUNS=$(FUZZ_RUNS) bash tests/fuzz/run_all.sh $(FUZZ)

$(BENCH)/build.ninja:
	cmake -S . -B $(BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DOV_TESTS=OFF -DOV_BENCH=ON

bench: deps $(BENCH)/build.ninja
	cmake --build $(BENCH) -j $(JOBS)
	bash bench/run.sh $(BENCH)

# Every tile of tests/fixtures/tile/input built by the sanitizer build's program against
# the fake Hub, as the game would get it, and drawn by the tile viewer (tests/tools/tile_view):
# build/tile-pictures/<fixture>.png and _night.png, the built folders, and index.html.
TILE_PICTURES := build/tile-pictures
tile-pictures: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS) --target tile_pictures tile_view daderururariz
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(ASAN)/tests/tools/tile_view/tile_pictures $(TILE_PICTURES)

clean:
	rm -rf build
