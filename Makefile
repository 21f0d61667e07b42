# Thin front over CMake: `make` builds, `make test` builds and runs every test,
# `make demo` reads the emulated box's demo cartridge, `make install
# PREFIX=...` installs the programs and their man pages (default /usr/local),
# `make bench` builds the benchmarks optimised in $(BENCH_BUILD) and prints
# their figures (not part of `make test`), `make fuzz` runs each fuzz target
# for $(FUZZ_SECONDS) seconds in build-fuzz (clang; see fuzz/run).
#
# Each target first installs the Debian packages it needs and the machine
# lacks (deps/install, from deps/packages.txt, says what and why): building
# the programs needs only the "build" ones, make test the "test" ones too.
# CMAKE_ARGS go to every configure.
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
CMAKE_ARGS ?=
# The builds below make runs through CMake say nothing of the folders they
# enter and leave.
MAKEFLAGS += --no-print-directory

# Configures $(BUILD) with the arguments given. A configure that fails takes
# its cache with it, so that the next run configures again instead of taking
# the folder for a configured one.
configure = cmake -S . -B $(BUILD) $(CMAKE_ARGS) $(1) || { rm -f $(BUILD)/CMakeCache.txt; exit 1; }

.PHONY: all test demo install bench fuzz clean

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	sh deps/install build
	$(call configure)

# A folder configured without the tests (GoogleTest was missing) is
# configured again with them.
test:
	sh deps/install build test
	grep -qx 'BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || { $(call configure,-DBUILD_TESTING=ON); }
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# pexaro-sim ends with pexaro's status, 1 for success.
demo: all
	$(BUILD)/pexaro-sim -- read $(BUILD)/demo.lnx "demo cartridge" pexaro; test $$? -eq 1

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

bench:
	sh deps/install build
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXARO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target pexaro_bench
	$(BENCH_BUILD)/pexaro_bench
	@if grep -q '^LIBFTDI1_FOUND:INTERNAL=1' $(BENCH_BUILD)/CMakeCache.txt; then \
	  cmake --build $(BENCH_BUILD) -j $(JOBS) --target pexaro_ftdi_bench >/dev/null && \
	  $(BENCH_BUILD)/pexaro_ftdi_bench; fi

fuzz:
	sh deps/install build ci
	fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
