# Front door of the project.
#   make demo   build, then run the program end to end on inputs it creates
#   make test   build and run every test
#   make asan   the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench  Release build, then times every function against cp and the
#               peers and writes bench/RESULTS.md (BENCH_GROUPS=qvxe,text,...
#               runs only those groups; see bench/run.py)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
BENCH_DIR ?= $(BUILD_DIR)/bench
BENCH_GROUPS ?=
BENCH_DEPS := hyperfine time steghide pigz openssl libbenchmark-dev python3
JOBS ?= $(shell nproc)
# Warnings are errors in CI.
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build demo test asan bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)/vesk $(BUILD_DIR)/demo

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The benchmark build has its own directory, so that `make test` never needs
# Google Benchmark; the workloads are generated beside it.
bench:
	@scripts/install-deps.sh $(BENCH_DEPS)
	@cmake -S . -B $(BENCH_DIR)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_BENCH=ON -DVESK_BUILD_TESTS=OFF -DVESK_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BENCH_DIR)/release -j $(JOBS)
	@python3 bench/run.py --vesk $(BENCH_DIR)/release/vesk --tools $(BENCH_DIR)/release/bench \
		--work $(BENCH_DIR) --results bench/RESULTS.md $(if $(BENCH_GROUPS),--groups $(BENCH_GROUPS))

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
