#!/usr/bin/env bash
# Runs vesk end to end on sample inputs that this script creates itself.
# Usage: scripts/demo.sh path/to/vesk work-directory
set -euo pipefail
vesk=$(realpath "$1")
tools=$(dirname "$vesk")
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

run() {
  local words
  words=$(printf " %q" "$@")
  ((!$#)) && words=""
  echo "\$ vesk$words"
  "$vesk" "$@"
  echo
}

echo "== The banner and the list of functions"
run

echo "== Encrypt a file with a password, then decrypt it"
for i in $(seq 1 200); do echo "Line $i of a letter that only the reader with the password should read."; done > letter.txt
run qvxe -i letter.txt -o letter.enc -p "correct horse"
run qvxe -i letter.enc -o letter.dec -p "correct horse" -m
cmp letter.txt letter.dec && echo "cmp: letter.dec is identical to letter.txt"

echo
echo "== Hide a file in a picture with a password and 2 bits per byte, then get it back"
"$tools/make_sample_image" picture.bmp 256 256
cp letter.txt secret-letter.txt
run hide -h picture.bmp -g secret-letter.txt -o holiday.bmp -p "correct horse" -b 2
mkdir -p retrieved && cd retrieved
run retrieve -h ../holiday.bmp -p "correct horse" -b 2
cmp secret-letter.txt ../secret-letter.txt && echo "cmp: retrieved/secret-letter.txt is identical to secret-letter.txt"
cd ..

echo
echo "== Compress a text file, then restore it"
for i in $(seq 1 300); do
  echo "Paragraph $i: the quick brown fox jumps over the lazy dog, and the dog sleeps on."
done > story.txt
run tcompress -i story.txt -o story.vc
run tdecompress -i story.vc -o story.out
cmp story.txt story.out && echo "cmp: story.out is identical to story.txt"
echo "story.txt: $(wc -c < story.txt) bytes, story.vc: $(wc -c < story.vc) bytes"
