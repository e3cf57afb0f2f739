# The one entry point: `make run` and `make test` install what is missing, build, and go.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
FUZZ_SECONDS ?= 60
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined

.PHONY: deps configure build run test package bench test-asan fuzz clean

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/velloby

test: package
	scripts/test-desktop.sh scripts/ctest-all-ran.sh --test-dir $(BUILD_DIR) --output-on-failure -j2 $(CTEST_FLAGS)

# A Debian package of the current build in $(BUILD_DIR)/packages/.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Builds every benchmark and runs the three that measure the real program: footprint and
# latencies against the test editor, real applications, and the first request after a pause.
# BENCH_BEFORE=<another velloby binary> measures that build beside this one where a benchmark
# compares builds.
BENCH_BEFORE ?=
bench: configure
	cmake --build $(BUILD_DIR) --target benchmarks
	scripts/test-desktop.sh $(BUILD_DIR)/bench/footprint/velloby-bench-footprint 10
	VELLOBY_BENCH_BEFORE=$(BENCH_BEFORE) scripts/test-desktop.sh \
	  $(BUILD_DIR)/bench/realapps/velloby-bench-realapps
	$(BUILD_DIR)/bench/ai/velloby-bench-firstrequest

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZE)"
	cmake --build build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/test-desktop.sh scripts/ctest-all-ran.sh --test-dir build-asan --output-on-failure -j2 $(CTEST_FLAGS)

# clang 14 cannot compile coroutines with the function-type check of -fsanitize=undefined
# ("Cannot represent a difference across sections"), so that one check is left out.
FUZZ_SANITIZE := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer

# Every fuzz target for FUZZ_SECONDS seconds each (clang and libFuzzer, which Debian ships in
# libclang-rt-14-dev; both installed here when missing).
fuzz:
	scripts/install-deps.sh clang libclang-rt-14-dev
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELLOBY_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$(FUZZ_SANITIZE)"
	cmake --build build-fuzz --target fuzzers
	scripts/run-fuzzers.sh build-fuzz fuzz/corpus $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz
