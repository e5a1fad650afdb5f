#!/usr/bin/env bash
# Drives the bash completion of vesk the way bash does (COMP_WORDS,
# COMP_CWORD, COMP_LINE, COMP_POINT) and checks what it offers.
# Usage: completion_test.sh path/to/vesk.bash
# Exits 77 (skipped) when bash-completion is not installed.
set -uo pipefail
completion=$(realpath "$1")
library=/usr/share/bash-completion/bash_completion
if [ ! -r "$library" ]; then
  echo "bash-completion is not installed; skipping"
  exit 77
fi
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir photos
touch letter.txt picture.bmp scan.TGA notes.md

failures=0
# check "command line up to the cursor" "expected words, sorted, space separated"
check() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _vesk vesk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $got == "$expected" ]]; then
    echo "ok   '$line' -> $got"
  else
    echo "FAIL '$line': expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}

check "vesk " "bmphide bmpretrieve hide qvxe retrieve tcompress tdecompress tgahide tgaretrieve"
check "vesk t" "tcompress tdecompress tgahide tgaretrieve"
check "vesk hide -" "-b -g -h -o -p -s"
check "vesk bmphide -h picture.bmp -" "-b -g -h -o -p -s"
check "vesk retrieve -" "-b -h -p"
check "vesk tgaretrieve " "-b -h -p"
check "vesk qvxe -" "-i -m -o -p"
check "vesk qvxe -m -" "-i -m -o -p"
check "vesk tcompress -" "-i -o"
check "vesk tdecompress -i letter.txt -" "-i -o"
check "vesk hide -h " "photos picture.bmp scan.TGA"
check "vesk retrieve -h p" "photos picture.bmp"
check "vesk hide -h picture.bmp -g " "letter.txt notes.md photos picture.bmp scan.TGA"
check "vesk hide -h picture.bmp -g l" "letter.txt"
check "vesk hide -o " "photos picture.bmp scan.TGA"
check "vesk tgahide -h " "letter.txt notes.md photos picture.bmp scan.TGA"
check "vesk qvxe -i le" "letter.txt"
check "vesk qvxe -o n" "notes.md"
check "vesk tcompress -i " "letter.txt notes.md photos picture.bmp scan.TGA"
check "vesk hide -b " "1 2 4"
check "vesk hide -p " ""
check "vesk qvxe -p secret -" "-i -m -o -p"
check "vesk hide -h -g " "-b -g -h -o -p -s"
check "vesk frobnicate -" ""

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
