BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench soak fuzz clean

setup:
	@bash scripts/setup

build: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-orvex $(BUILD_DIR)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-*

# Measured evidence (not run by CI): benchmarks against Qt floors, a soak run
# under the sanitizers and in release mode, and libFuzzer targets built with clang.
BENCH_DIR ?= build-bench
SOAK_DIR ?= build-bench-asan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

bench: setup
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target orvex orvex_bench_program orvex_bench_tick \
	  orvex_bench_discovery orvex_bench_floor orvex_bench_uic_floor orvex_bench_rounds
	bash bench/run-bench.sh $(BENCH_DIR)

soak: setup
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target orvex_soak
	$(BENCH_DIR)/bin/orvex_soak
	cmake -S . -B $(SOAK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SOAK_DIR) -j $(JOBS) --target orvex_soak
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  $(SOAK_DIR)/bin/orvex_soak

fuzz: setup
	cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	bash tests/fuzz/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)
