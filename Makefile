BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: setup build run test install package bench soak fuzz clean

setup:
	@bash scripts/setup test

# The whole build, tests included.
build:
	@bash scripts/setup test
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORVEX_BUILD_TESTS=ON \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what running needs: a build folder made here leaves the tests out; one
# that has them keeps them, but only the program and its parts are built.
define build_program
	@bash scripts/setup run
	@if [ -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS); \
	else \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORVEX_BUILD_TESTS=OFF \
	    $(CMAKE_FLAGS); \
	fi
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(1)
endef

run:
	$(call build_program,orvex_program)
	@bash scripts/run-orvex $(BUILD_DIR)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# A relocatable tree: PREFIX/bin/orvex, PREFIX/lib/orvex/, PREFIX/share/orvex/.
install:
	$(call build_program,orvex_installed)
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, in $(BUILD_DIR)/package.
package:
	$(call build_program,orvex_installed)
	cd $(BUILD_DIR) && cpack

clean:
	rm -rf build build-*

# Measured evidence (not run by CI): benchmarks against Qt floors, a soak run
# under the sanitizers and in release mode, and libFuzzer targets built with clang.
BENCH_DIR ?= build-bench
SOAK_DIR ?= build-bench-asan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
BENCH_FLAGS = -DORVEX_BUILD_TESTS=ON -DORVEX_BUILD_BENCH=ON
# The figures are of the program as it ships: the build type make install and
# make package build with.
BENCH_BUILD_TYPE ?= RelWithDebInfo

bench:
	@bash scripts/setup bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BENCH_BUILD_TYPE) $(BENCH_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target orvex_installed orvex_bench_program orvex_bench_tick \
	  orvex_bench_uic_floor orvex_bench_rounds orvex_bench_first_paint_probe \
	  orvex_bench_orvexctl_floor orvex_bench_yaml_floor orvex_bench_journal orvex_bench_timeline
	bash bench/run-bench.sh $(BENCH_DIR)

soak:
	@bash scripts/setup bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BENCH_BUILD_TYPE) $(BENCH_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target orvex_soak
	$(BENCH_DIR)/bin/orvex_soak
	cmake -S . -B $(SOAK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON $(BENCH_FLAGS) \
	  $(CMAKE_FLAGS)
	cmake --build $(SOAK_DIR) -j $(JOBS) --target orvex_soak
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  $(SOAK_DIR)/bin/orvex_soak

fuzz:
	@bash scripts/setup fuzz
	cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	bash tests/fuzz/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)
