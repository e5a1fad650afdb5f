# Front door of the project.
#   make demo   build, then run the program end to end on inputs it creates
#   make test   build and run every test
#   make asan   the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make lint   clang-format and clang-tidy over the tracked sources
#   make fuzz   libFuzzer targets, each for FUZZ_SECONDS (default 60)
#   make figure the README's picture, docs/figure.png (needs ImageMagick)
#   make install [PREFIX=/usr/local]   the program, its manual page, its
#               bash completion, and the library (headers, libvesk.a,
#               libvesk.so, CMake package, vesk.pc)
#   make bench  Release build, then times every function against cp and the
#               peers and writes bench/RESULTS.md (BENCH_GROUPS=qvxe,text,...
#               runs only those groups and writes build/bench/RESULTS-partial.md
#               instead; see bench/run.py)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
BENCH_DIR ?= $(BUILD_DIR)/bench
BENCH_GROUPS ?=
# A run of every group replaces the tracked bench/RESULTS.md; a partial run
# (BENCH_GROUPS set) writes its own file in the bench build directory.
BENCH_RESULTS = $(if $(BENCH_GROUPS),$(BENCH_DIR)/RESULTS-partial.md,bench/RESULTS.md)
BENCH_DEPS := hyperfine time steghide pigz zstd openssl libbenchmark-dev python3
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Warnings are errors in CI.
WERROR := $(if $(CI),ON,OFF)
# What the tests use besides the build tools: ImageMagick for the tests with
# real pictures, bash-completion for the completion test, groff for the manual.
TEST_PACKAGES := imagemagick bash-completion groff-base
LINT_PACKAGES := clang-format clang-tidy

.PHONY: all deps test-deps configure build demo test asan lint fuzz figure install bench clean

all: build

deps:
	@scripts/install-deps.sh

test-deps: deps
	@scripts/install-deps.sh $(TEST_PACKAGES)

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The demonstration needs only the program and the sample-picture writer.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vesk make_sample_image
	@scripts/demo.sh $(BUILD_DIR)/vesk $(BUILD_DIR)/demo

test: build test-deps
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

asan: deps test-deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

lint: configure
	@scripts/install-deps.sh $(LINT_PACKAGES)
	@scripts/lint.sh $(BUILD_DIR)

fuzz:
	@scripts/fuzz.sh

figure: build
	@scripts/make-figure.sh $(BUILD_DIR) docs/figure.png

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)
# The benchmark build has its own directory, so that `make test` never needs
# Google Benchmark; the workloads are generated beside it.
bench:
	@scripts/install-deps.sh $(BENCH_DEPS)
	@cmake -S . -B $(BENCH_DIR)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_BENCH=ON -DVESK_BUILD_TESTS=OFF -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BENCH_DIR)/release -j $(JOBS)
	@python3 bench/run.py --vesk $(BENCH_DIR)/release/vesk --tools $(BENCH_DIR)/release/bench \
		--work $(BENCH_DIR) --results $(BENCH_RESULTS) $(if $(BENCH_GROUPS),--groups $(BENCH_GROUPS))

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) build-fuzz
