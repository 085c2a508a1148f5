# make run   - install what is missing, build the release program, run it
# make test  - install what is missing, build with sanitizers, run every test
# make build - release build only
# make bench - build and run the benchmarks
# make fuzz  - build the libFuzzer targets and run each for FUZZ_RUNS inputs
# make unity-check - list the source files that clash inside a unity batch
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE := build/release
# make test's tree: clang with the sanitizers, the tests and the fuzz targets over one
# compile of the program's code (see OV_FUZZ in CMakeLists.txt). A tree of your own with
# g++ works as before (the brief's build/asan); it has no fuzz targets.
ASAN := build/test
BENCH := build/bench
FUZZ := $(ASAN)
FUZZ_RUNS ?= 1000000
CMAKE_GEN := -G Ninja

.PHONY: run test test-build unity-check build bench deps unit e2e ui clean fuzz fuzz-build

deps:
	@bash scripts/deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DOV_TESTS=OFF

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target daderururariz

run: build
	$(RELEASE)/daderururariz $(ARGS)

$(ASAN)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
	  -DOV_SANITIZE=ON -DOV_TESTS=ON -DOV_FUZZ=ON

# Unit and end-to-end tests run under ctest; the browser tests under node's runner; then
# every fuzz target over its seeds plus a few seconds of fuzzing. The table at the end
# gives the wall and CPU time of each step.
TIMES := build/make-test-times.txt
TIMED := bash scripts/timed.sh $(TIMES)
test: deps
	@mkdir -p build && : > $(TIMES)
	@$(TIMED) build $(MAKE) --no-print-directory test-build
	@$(TIMED) "unit+e2e tests" env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --label-exclude fuzz --output-on-failure -j $(JOBS) --timeout 600
	@$(TIMED) "browser tests" env OV_BIN=$(abspath $(ASAN))/daderururariz ASAN_OPTIONS=detect_leaks=0 \
	  bash tests/ui/run.sh
	@$(TIMED) "fuzz seeds" ctest --test-dir $(FUZZ) --label-regex fuzz --output-on-failure -j $(JOBS)
	@$(TIMED) --report

# Everything make test runs: the program, the tests and the fuzz targets, one tree.
test-build: $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

# Lists the source files that clash inside a unity batch (see cmake/speed.cmake).
unity-check:
	JOBS=$(JOBS) bash scripts/unity_check.sh

# The fuzz targets come from make test's tree (only the targets and the code they link
# are built here). A tree of fuzz targets alone: -DOV_FUZZ=ON -DOV_TESTS=OFF with clang.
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

clean:
	rm -rf build
