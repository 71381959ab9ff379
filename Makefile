# massiv: the two set-up commands are `make run` and `make test`.
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure --progress -j $(JOBS)

.PHONY: all deps native native-asan native-clang win32 program-native program-win32 run run-win32 \
        test bench fuzz clean

# Both programs, without the tests.
all: program-native program-win32

deps:
	@scripts/install-deps

# A build tree configured by another generator (before the builds used
# Ninja) is configured afresh.
build/%/build.ninja: | deps
	@echo "configuring build/$*"
	@cmake --preset $* --fresh >/dev/null

# What `make run` and `make run-win32` need: the program alone.
program-native: deps build/native/build.ninja
	@cmake --build --preset native -j $(JOBS) --target massiv
program-win32: deps build/win32/build.ninja
	@cmake --build --preset win32 -j $(JOBS) --target massiv

# Each build whole: the program, the tests and what they run.
native: deps build/native/build.ninja
	@cmake --build --preset native -j $(JOBS)
native-asan: deps build/native-asan/build.ninja
	@cmake --build --preset native-asan -j $(JOBS)
# Only the backtrace's programs and tests: the same reports from a build with clang.
native-clang: deps build/native-clang/build.ninja
	@cmake --build --preset native-clang -j $(JOBS)
win32: deps build/win32/build.ninja
	@cmake --build --preset win32 -j $(JOBS)

# Under make the shell sees make's status, not the program's: run
# build/native/massiv itself for the program's.
run: program-native
	@build/native/massiv

run-win32: program-win32
	@scripts/run-win32

# Every test of every build; the closing summary of each runner is printed
# and any failure fails the whole run. The wine server of the win32 tests is
# started before them, apart from any test's output, and ended after them,
# whatever their outcome.
test: native native-asan native-clang win32
	@status=0; \
	trap 'scripts/wine-end' EXIT; \
	trap 'exit 130' INT TERM; \
	for preset in native native-asan native-clang win32; do \
	  echo "== $$preset"; \
	  if [ $$preset = win32 ]; then scripts/wine-prefix || status=1; fi; \
	  ctest --preset $$preset $(CTEST_FLAGS) || status=1; \
	done; \
	exit $$status

# Every benchmark, each figure a ratio against a reference measured in the
# same run; never part of `make test`.
bench: native win32
	@cmake --build --preset native -j $(JOBS) --target bench_programs
	@bench/run build/native

# Every fuzz target for FUZZ_SECONDS each (clang's libFuzzer with address and
# undefined-behaviour sanitizers); not part of `make test`.
FUZZ_SECONDS ?= 30
fuzz: deps build/fuzz/build.ninja
	@cmake --build --preset fuzz -j $(JOBS)
	@fuzz/run build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
