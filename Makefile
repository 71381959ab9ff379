# massiv: the two set-up commands are `make run` and `make test`.
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps native native-asan native-clang win32 run run-win32 test test-native test-asan test-win32 bench fuzz clean

all: native win32

deps:
	@scripts/install-deps

build/native/Makefile: | deps
	cmake --preset native >/dev/null
build/native-asan/Makefile: | deps
	cmake --preset native-asan >/dev/null
build/native-clang/Makefile: | deps
	cmake --preset native-clang >/dev/null
build/win32/Makefile: | deps
	cmake --preset win32 >/dev/null
build/fuzz/Makefile: | deps
	cmake --preset fuzz >/dev/null

native: deps build/native/Makefile
	cmake --build --preset native -j $(JOBS)
native-asan: deps build/native-asan/Makefile
	cmake --build --preset native-asan -j $(JOBS)
# Only the backtrace's programs and tests: the same reports from a build with clang.
native-clang: deps build/native-clang/Makefile
	cmake --build --preset native-clang -j $(JOBS)
win32: deps build/win32/Makefile
	cmake --build --preset win32 -j $(JOBS)

run: native
	build/native/massiv

run-win32: win32
	@scripts/run-win32

# Every test of every build; the closing summary of each runner is printed
# and any failure fails the whole run.
test: native native-asan native-clang win32
	@scripts/wine-prefix
	@status=0; \
	for preset in native native-asan native-clang win32; do \
	  echo "== $$preset"; \
	  ctest --preset $$preset $(CTEST_FLAGS) || status=1; \
	done; \
	exit $$status

# Every benchmark, each figure a ratio against a reference measured in the
# same run; never part of `make test`.
bench: native win32
	cmake --build --preset native -j $(JOBS) --target bench_programs
	bench/run build/native

# Every fuzz target for FUZZ_SECONDS each (clang's libFuzzer with address and
# undefined-behaviour sanitizers); not part of `make test`.
FUZZ_SECONDS ?= 30
fuzz: deps build/fuzz/Makefile
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
