# Set-up, build and test entry points. Every target installs what is missing
# first, so each works on a fresh Debian 12 machine.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test asan-test fuzz demo run screenshot bench bench-large package clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) --parallel $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# with the leak check on: nothing is suppressed (the service unloads
# OpenSSL's providers at exit, so their tables are freed too).
asan-test: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCHANCELA_SANITIZE=ON > /dev/null
	@cmake --build $(ASAN_BUILD) --parallel $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure --parallel $(JOBS)

# libFuzzer over every parser of outside input, one target per
# fuzz/fuzz_*.cpp (certificates, the files a store loads, serialized stores,
# signed messages, encrypted files, envelopes, and the PE, cabinet, catalog
# and VBScript backends of code signing), each for FUZZ_SECONDS from its
# seeds in fuzz/corpus/; not part of CI. Findings land in $(FUZZ_BUILD)/findings.
fuzz:
	@./scripts/install-deps.sh clang-14 libclang-rt-14-dev
	@CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHANCELA_FUZZ=ON > /dev/null
	@cmake --build $(FUZZ_BUILD) --parallel $(JOBS)
	@./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The program on a sample PKI in build/demo (never the user's own stores).
demo: build
	@./scripts/demo.sh $(BUILD)

# The program on the user's own stores.
run: build
	@./scripts/start.sh $(BUILD)/app/chancela

# Screenshots of the windows under Xvfb, written to $(BUILD)/screenshots.
screenshot: build
	@./scripts/screenshot.sh $(BUILD)

bench: build
	@./scripts/bench.sh $(BUILD)

# The command-line rows at 4 GiB, beside the peers: about 30 GiB of disk.
bench-large: build
	@CHANCELA_BENCH_SIZES=4096 CHANCELA_BENCH_BATCH=0 ./scripts/bench-cli.sh $(BUILD)

# The Debian package of the program, written to $(BUILD)/chancela_*.deb.
package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
