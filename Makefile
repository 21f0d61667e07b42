# Thin front over CMake: `make` builds, `make test` builds and runs every test,
# `make demo` reads the emulated box's demo cartridge, `make install
# PREFIX=...` installs pexaro, pexaro-sim and the man page (default /usr/local),
# `make bench` builds the benchmarks optimised in $(BENCH_BUILD) and prints
# their figures (not part of `make test`), `make fuzz` runs each fuzz target
# for $(FUZZ_SECONDS) seconds in build-fuzz (clang; see fuzz/run).
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all test demo install bench fuzz clean

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	$(BUILD)/pexaro-sim -- read $(BUILD)/demo.lnx "demo cartridge" pexaro

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXARO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target pexaro_bench
	$(BENCH_BUILD)/pexaro_bench
	@if grep -q '^LIBFTDI1_FOUND:INTERNAL=1' $(BENCH_BUILD)/CMakeCache.txt; then \
	  cmake --build $(BENCH_BUILD) -j $(JOBS) --target pexaro_ftdi_bench >/dev/null && \
	  $(BENCH_BUILD)/pexaro_ftdi_bench; fi

fuzz:
	fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
