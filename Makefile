# The everyday commands. Each one installs what is missing first, so they
# work on a fresh Debian or Ubuntu machine.
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench asan clean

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

# One table: ours against a reference measured in the same run (bench/).
bench: build
	@/usr/bin/python3 bench/run_bench.py build

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

clean:
	rm -rf build build-asan
