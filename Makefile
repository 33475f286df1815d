# make run   - build and start the program against the simulated controllers
# make test  - build and run every test
# make bench - build and run the benchmarks
# make package - build the Debian package kxcomm_VERSION_ARCH.deb (here and in build/)
# make sanitize - build with AddressSanitizer + UBSan in build-sanitize/ and run every test there
# make fuzz  - build the libFuzzer harnesses in build-fuzz/ and run each for FUZZ_SECONDS (default 60)
BUILD ?= build
JOBS ?= $(shell nproc)

SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench package screenshots sanitize fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD) $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

package: build
	rm -f $(BUILD)/kxcomm_*.deb
	cd $(BUILD) && cpack --config CPackConfig.cmake
	cp $(BUILD)/kxcomm_*.deb .
	@ls -1 kxcomm_*.deb

bench: build
	@bash scripts/bench.sh $(BUILD)

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

sanitize: deps
	@bash scripts/sanitize.sh $(SANITIZE_BUILD) $(JOBS)

fuzz: deps
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(JOBS) $(FUZZ_SECONDS) $(FUZZERS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
