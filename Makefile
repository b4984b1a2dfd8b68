# Front door. `make test` builds and runs the whole test suite; `make run` boots the driver on
# the built-in default board; `make bench` runs the benchmarks. All first install any missing
# Debian package the build needs.

PRESET ?= default

.PHONY: setup build test run sanitize bench clean

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

sanitize:
	@$(MAKE) --no-print-directory test PRESET=sanitize

bench: build
	@build/$(PRESET)/bin/lvdsdxe_bench

clean:
	rm -rf build
