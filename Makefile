# The everyday commands. Each one installs what is missing first, so they
# work on a fresh Debian or Ubuntu machine.
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench asan fuzz clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

run: build
	./build/plumero

test: build
	ctest --preset default -j $(JOBS)

# One table: ours against references measured in the same run (bench/),
# with the peer programs installed first.
bench:
	@tools/install-deps.sh bench
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@/usr/bin/python3 bench/run_bench.py build

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The fuzz target (fuzz/) for FUZZ_SECONDS, from the kept inputs, after
# replaying them. A crash fails the run and its input stays in fuzz/artifacts/
# (the path is in the log); once fixed, move it to fuzz/regressions/.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz
	@mkdir -p build-fuzz/corpus fuzz/artifacts fuzz/regressions
	build-fuzz/fuzz/fuzz_replay -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4096 \
	  -dict=fuzz/replay.dict -artifact_prefix=$(CURDIR)/fuzz/artifacts/ \
	  -verbosity=0 -print_funcs=0 -print_final_stats=1 \
	  build-fuzz/corpus fuzz/corpus fuzz/regressions \
	  || { echo "fuzz: failed; the input is kept in $(CURDIR)/fuzz/artifacts/"; exit 1; }

clean:
	rm -rf build build-asan build-fuzz
