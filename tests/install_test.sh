#!/usr/bin/env bash
# `cmake --install` with a prefix puts the program, the manual page and the
# bash completion where man and bash-completion look for them, and the
# installed program runs.
# Usage: install_test.sh path/to/cmake build-directory
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/vesk share/man/man1/vesk.1 share/bash-completion/completions/vesk; do
  if [[ ! -s $prefix/$file ]]; then
    echo "missing after install: $file"
    exit 1
  fi
done
[[ -x $prefix/bin/vesk ]] || { echo "bin/vesk is not executable"; exit 1; }
output=$("$prefix/bin/vesk")
banner=${output%%$'\n'*}
[[ $banner == "Welcome to Quovan's Steganography Suite!" ]] || { echo "installed vesk printed: $banner"; exit 1; }
# The completion file registers itself for vesk.
registered=$(bash -c "source '$prefix/share/bash-completion/completions/vesk' && complete -p vesk")
[[ $registered == "complete -F _vesk vesk" ]] || { echo "completion registers: $registered"; exit 1; }
echo "installed: bin/vesk share/man/man1/vesk.1 share/bash-completion/completions/vesk"
