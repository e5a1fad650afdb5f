#!/usr/bin/env bash
# How often a wrong password goes unnoticed: hides a short letter in a sample
# picture with a password, then retrieves it with every one-character typo of
# that password (a character left out, doubled, replaced by the next one, its
# case changed, or swapped with its neighbour) and with 200 unrelated
# passwords, and counts the runs that end in "File was successfully
# retrieved.".
# Usage: scripts/wrong-password.sh path/to/vesk path/to/make_sample_image [PASSWORD]
set -euo pipefail
vesk=$(realpath "$1")
make_sample_image=$(realpath "$2")
password=${3:-Sunflower42}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$make_sample_image" host.bmp 320 240 >/dev/null
printf 'Meet at the station at nine.\nBring the blue folder.\n' > notes.txt
"$vesk" hide -h host.bmp -g notes.txt -o card.bmp -p "$password" | grep -q 'successfully hidden'

python3 - "$password" > typos <<'PY'
import sys
p = sys.argv[1]
seen = set()
for i, c in enumerate(p):
    options = [p[:i] + p[i + 1:], p[:i] + c + p[i:], p[:i] + chr(ord(c) + 1) + p[i + 1:]]
    if c.isalpha():
        options.append(p[:i] + c.swapcase() + p[i + 1:])
    if i + 1 < len(p) and p[i + 1] != c:
        options.append(p[:i] + p[i + 1] + c + p[i + 2:])
    for t in options:
        if t != p and t not in seen:
            seen.add(t)
            print(t)
PY
python3 -c "
import random
r = random.Random(1)
letters = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'
for _ in range(200):
    print(''.join(r.choice(letters) for _ in range(r.randint(6, 14))))" > unrelated

# Prints "retrieved of tried" for the passwords listed in $1.
count() {
  local retrieved=0 tried=0 attempt
  while IFS= read -r attempt; do
    tried=$((tried + 1))
    rm -rf inbox && mkdir inbox
    if (cd inbox && "$vesk" retrieve -h ../card.bmp -p "$attempt") | grep -q 'File was successfully retrieved.'; then
      retrieved=$((retrieved + 1))
    fi
  done < "$1"
  echo "$retrieved of $tried"
}
echo "one-character typos of $password: $(count typos) retrieved \"successfully\""
echo "unrelated passwords: $(count unrelated) retrieved \"successfully\""
