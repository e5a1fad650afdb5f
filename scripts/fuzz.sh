#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for FUZZ_SECONDS (default 60).
# Usage: scripts/fuzz.sh [target ...]   (default: every target)
# Corpora grow in build-fuzz/corpus/<target>; crashes land in
# build-fuzz/artifacts/<target>/ and should be added to fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=$(pwd)/build-fuzz  # absolute: the targets change directory

scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(sed -n 's/^set(VESK_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt))
fi
"$build/fuzz/make_seeds" "$build/seeds"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  log="$build/$target.log"
  echo "== $target: fuzzing for $seconds s"
  # New inputs go to the first directory; the others are only read. Saved
  # regression inputs exist only for targets that ever failed.
  inputs=("$corpus" "$build/seeds/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("$(pwd)/fuzz/regressions/$target")
  if ! "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1; then
    echo "   FAILED: see $log and $artifacts/"
    tail -n 30 "$log"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "   ${runs:-?} executions, corpus $(ls "$corpus" | wc -l) files"
done
exit $status
