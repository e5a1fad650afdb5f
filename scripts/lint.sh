#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says and
# passes the checks of .clang-tidy. Usage: scripts/lint.sh build-directory
# (a configured build tree, for its compile_commands.json).
set -euo pipefail
build=$1
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
unformatted=()
for file in "${sources[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  echo "These files differ from .clang-format (run clang-format -i on them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "clang-format: ${#sources[@]} files clean"

# Every translation unit of the build, each checked once.
run-clang-tidy -quiet -j "$(nproc)" -p "$build" >"$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u
  echo "clang-tidy found the problems above (full log: $build/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: clean"
