#!/usr/bin/env bash
# Draws the README's figure: a sample picture, the same picture with a file
# hidden in it at 2 bits per byte, and the difference of the two amplified so
# that the changed low bits show, side by side in one PNG.
# Everything it uses it creates itself; ImageMagick draws, vesk only hides.
# Usage: scripts/make-figure.sh build-directory output.png
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
output=$(realpath -m "$2")
"$root/scripts/install-deps.sh" imagemagick
convert=/usr/bin/convert
montage=/usr/bin/montage

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 240 x 160 picture holds 240 * 160 * 3 = 115200 pixel bytes; at 2 bits per
# byte every hidden byte takes 4 of them, so a guest of 20000 bytes fills
# about two thirds of the picture (from the bottom row up, as BMP rows are
# stored) and leaves the top third as it was.
"$build/make_sample_image" host.bmp 240 160
for i in $(seq 1 400); do
  printf 'Line %03d of a letter that travels inside a picture.\n' "$i"
done >lines.txt
head -c 20000 lines.txt >letter.txt
"$build/vesk" hide -h host.bmp -g letter.txt -o hidden.bmp -b 2 -p "correct horse" >/dev/null
cmp -s host.bmp hidden.bmp && { echo "the hidden file changed nothing" >&2; exit 1; }

# Low 2 bits differ by at most 3; times 85 spans the full range 0..255.
"$convert" host.bmp hidden.bmp -compose difference -composite -evaluate multiply 85 difference.png
"$convert" host.bmp host.png
"$convert" hidden.bmp hidden.png
"$montage" -label 'host picture' host.png -label 'with letter.txt hidden (-b 2)' hidden.png \
  -label 'difference x85' difference.png \
  -tile 3x1 -geometry +6+6 -pointsize 14 -background white -strip "$output"
echo "wrote $output"
