# Front door. `make test` builds and runs the whole test suite; `make run` boots the driver on
# the built-in default board; `make bench` runs the benchmarks but the firmware path's whole-chip
# rows, which take minutes of simulated waits, and `make bench-full` all of them; `make efi`
# builds the firmware image with its firmware file and volume alone, into build/efi, and checks
# them; `make mutate` plants one fault at a time in the firmware (or, with MUTATE="tools ...", the
# tool) and lists those the suite lets through (MUTATE="debug --sample 50" narrows it; see
# mutate/mutate.py -h); `make parts-table`
# regenerates docs/parts.md and the expected part verdicts. All first install any missing Debian
# package the build needs.

PRESET ?= default

.PHONY: setup configure build test run sanitize bench bench-full efi mutate parts-table clean

setup:
	@scripts/setup.sh

configure: setup
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

# Only the tool and the firmware image it loads, so a fresh clone's first report comes quickly.
run: configure
	@cmake --build --preset $(PRESET) --target lvdsdxe
	@build/$(PRESET)/bin/lvdsdxe boot

sanitize:
	@$(MAKE) --no-print-directory test PRESET=sanitize

BENCH = build/$(PRESET)/bin/lvdsdxe_bench --benchmark_repetitions=3 --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true

bench: configure
	@cmake --build --preset $(PRESET) --target lvdsdxe_bench
	@$(BENCH) --benchmark_filter=-WholeChip/client/

bench-full: configure
	@cmake --build --preset $(PRESET) --target lvdsdxe_bench
	@$(BENCH)

efi: setup
	@cmake -S efi -B build/efi -G Ninja --toolchain $(CURDIR)/efi/toolchain.cmake >/dev/null
	@cmake --build build/efi
	@cmake --build build/efi --target check -- --quiet

mutate: setup
	@python3 mutate/mutate.py $(MUTATE)

# docs/parts.md and the tests' expected verdicts, from the parts check of the whole catalogue.
parts-table: build
	@scripts/update-parts-table.sh build/$(PRESET)/bin/lvdsdxe

clean:
	rm -rf build
