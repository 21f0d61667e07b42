# Thin front over CMake: `make` builds, `make test` builds and runs every test,
# `make demo` reads the emulated box's demo cartridge, `make install
# PREFIX=...` installs pexaro, pexaro-sim and the man page (default /usr/local).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all test demo install clean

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

clean:
	rm -rf $(BUILD)
