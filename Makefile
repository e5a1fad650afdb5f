# Front door of the project.
#   make demo   build, then run the program end to end on inputs it creates
#   make test   build and run every test
#   make asan   the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make fuzz   libFuzzer targets, each for FUZZ_SECONDS (default 60)
#   make figure the README's picture, docs/figure.png (needs ImageMagick)
#   make install [PREFIX=/usr/local]   the program, its manual page and its
#               bash completion
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Warnings are errors in CI.
WERROR := $(if $(CI),ON,OFF)
# What the tests use besides the build tools: ImageMagick for the tests with
# real pictures, bash-completion for the completion test, groff for the manual.
TEST_PACKAGES := imagemagick bash-completion groff-base

.PHONY: all deps test-deps build demo test asan fuzz figure install clean

all: build

deps:
	@scripts/install-deps.sh

test-deps: deps
	@scripts/install-deps.sh $(TEST_PACKAGES)

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)/vesk $(BUILD_DIR)/demo

test: build test-deps
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

asan: deps test-deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

fuzz:
	@scripts/fuzz.sh

figure: build
	@scripts/make-figure.sh $(BUILD_DIR) docs/figure.png

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) build-fuzz
