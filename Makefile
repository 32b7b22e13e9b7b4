# SPDX-License-Identifier: MIT
# The everyday commands. Each one first installs what it is missing, and only
# what it uses (scripts/install-deps.sh lists the packages by purpose), so they
# work on a fresh Debian or Ubuntu machine.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
DEPS = scripts/install-deps.sh
# PLUMERO_WERROR=ON (CI sets it, here or in the environment) makes every
# warning an error; by default warnings stay warnings.
PLUMERO_WERROR ?= OFF
WERROR = -DCMAKE_COMPILE_WARNING_AS_ERROR=$(PLUMERO_WERROR)
CONFIGURE = cmake --preset default $(WERROR) >/dev/null
BUILD = cmake --build --preset default -j $(JOBS)

.PHONY: all deps build run test bench bench-build asan fuzz fuzz-build format-check package \
        package-test clean windows windows-test

all: build

# As root (CI), the tools that mount file systems for the save's tests too;
# a release that lacks one still runs the rest (the test names what it misses).
deps:
	@$(DEPS) run build test
	@[ "$$(id -u)" != 0 ] || $(DEPS) filesystems || \
	  echo "deps: not all file system tools could be installed; the save's file system test says which it misses"

build: deps
	@$(CONFIGURE)
	@$(BUILD)

# The program alone: no test framework needed.
run:
	@$(DEPS) run build
	@$(CONFIGURE)
	@$(BUILD) --target plumero
	./build/plumero

# Then what the run did not run here and why (scripts/not-run.py), passed or not.
test: build
	ctest --preset default -j $(JOBS) || status=$$?; \
	  /usr/bin/python3 scripts/not-run.py build; exit $${status:-0}

# One table: ours against references measured in the same run (bench/),
# with the peer programs installed first. bench-build builds its programs
# without running them.
bench: bench-build
	@PYTHONPATH=tests PYTHONPYCACHEPREFIX=$(CURDIR)/build/pycache /usr/bin/python3 bench/run_bench.py build

bench-build:
	@$(DEPS) run build bench
	@$(CONFIGURE)
	@$(BUILD) --target plumero plumero_bench minimal_window menu_window plumero_probe xbench wlbench

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@$(DEPS) run build test asan
	@cmake --preset asan $(WERROR) >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) || status=$$?; \
	  /usr/bin/python3 scripts/not-run.py build-asan; exit $${status:-0}

# Each fuzz target (fuzz/) for FUZZ_SECONDS, from the kept inputs, after
# replaying them. A crash fails the run and its input stays in
# build-fuzz/artifacts/ (the path is in the log); once fixed, move it to
# fuzz/regressions/, or to fuzz/save-regressions/ for the save-name target's
# (named "save-..."). fuzz-build builds the targets without running them.
FUZZ_SECONDS ?= 60
# The kept inputs' folders that there are: libFuzzer refuses a missing one,
# and nothing is made in the checkout for it.
kept = $(wildcard fuzz/$(1)corpus fuzz/$(1)regressions)
# One target's run: $(call fuzz_run,TARGET,PREFIX,WHAT,EACH,OPTIONS), where
# PREFIX names its kept inputs (fuzz/PREFIXcorpus, fuzz/PREFIXregressions),
# its corpus, artifacts and log in build-fuzz/, WHAT says what is fuzzed and
# EACH what one input does.
define fuzz_run
	@mkdir -p build-fuzz/$(2)corpus build-fuzz/artifacts
	@echo "fuzz: $(FUZZ_SECONDS) s of fuzzing$(3) (log: build-fuzz/$(2)fuzz.log)"
	@build-fuzz/fuzz/$(1) -max_total_time=$(FUZZ_SECONDS) -timeout=10 $(5) \
	  -artifact_prefix=$(CURDIR)/build-fuzz/artifacts/$(2) -print_funcs=0 -print_final_stats=1 \
	  build-fuzz/$(2)corpus $(call kept,$(2)) > build-fuzz/$(2)fuzz.log 2>&1 \
	  || { tail -n 60 build-fuzz/$(2)fuzz.log; \
	       echo "fuzz: failed; the input is kept in $(CURDIR)/build-fuzz/artifacts/"; exit 1; }
	@sed -n 's/^#\([0-9]*\).*DONE *cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/fuzz: \1 $(4); coverage reached: \2 edges, \3 features; corpus of \4 inputs/p' build-fuzz/$(2)fuzz.log
	@grep '^stat::' build-fuzz/$(2)fuzz.log | sed 's/^stat::/fuzz: /'
endef
fuzz: fuzz-build
	ctest --preset fuzz
	$(call fuzz_run,fuzz_replay,,,inputs run,-max_len=4096 -dict=fuzz/replay.dict)
	$(call fuzz_run,fuzz_save_names,save-, the save's names,names saved,-max_len=512)

fuzz-build:
	@$(DEPS) fuzz
	@cmake --preset fuzz $(WERROR) >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# Fails on any source file that clang-format would change.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The Debian package, build/plumero_<version>_<arch>.deb (cmake/Package.cmake).
package:
	@$(DEPS) run build package
	@$(CONFIGURE)
	@$(BUILD) --target plumero plumero-replay docs
	@cpack --config build/CPackConfig.cmake

# Builds the package, then checks it as installed: contents, dependencies,
# lintian, the validators, and the program starting from it (tests/package/).
package-test:
	@$(DEPS) run build test package
	@$(CONFIGURE)
	ctest --preset package

# The Windows build (docs/building.md, "Windows"): a Qt for Windows
# (PLUMERO_QT_WINDOWS, or built once from Debian's source into
# ~/.cache/plumero), then plumero.exe, plumero-replay.exe,
# build-windows/plumero-1.0.0-windows-x86_64.zip and its installer, .msi.
# Its warnings stay warnings even in CI: MinGW's GCC 12 at -O3 warns falsely
# (-Wrestrict) inside libstdc++'s string concatenation.
windows:
	@$(DEPS) build windows
	@qt=$$(scripts/windows/qt-prefix.sh) && \
	  cmake --preset windows -DCMAKE_FIND_ROOT_PATH="$$qt" >/dev/null
	@cmake --build --preset windows -j $(JOBS)

# Its tests under Wine on Xvfb, the replays held to the Linux build's.
windows-test: windows
	@$(DEPS) run build test windows
	@$(CONFIGURE)
	@$(BUILD) --target plumero-replay
	ctest --preset windows

clean:
	rm -rf build build-asan build-fuzz build-windows
