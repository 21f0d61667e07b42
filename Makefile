# Thin front over CMake: `make` builds, `make test` builds and runs every test,
# `make demo` reads the emulated box's demo cartridge.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all test demo clean

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	$(BUILD)/pexaro-sim -- test loopback

clean:
	rm -rf $(BUILD)
