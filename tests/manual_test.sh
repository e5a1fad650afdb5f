#!/usr/bin/env bash
# The manual page renders without a single warning.
# Usage: manual_test.sh path/to/vesk.1
# Exits 77 (skipped) when groff is not installed.
set -uo pipefail
if ! command -v groff >/dev/null; then
  echo "groff is not installed; skipping"
  exit 77
fi
warnings=$(groff -man -ww -z "$1" 2>&1)
if [[ -n $warnings ]]; then
  echo "groff reports:"
  echo "$warnings"
  exit 1
fi
# Every function and option word is documented.
text=$(groff -man -Tascii -P-cbou "$1" 2>/dev/null)
missing=0
for word in hide retrieve tgahide tgaretrieve bmphide bmpretrieve qvxe tcompress tdecompress \
  -h -g -o -p -b -s -i -m; do
  if ! grep -qwe "$word" <<<"$text"; then
    echo "the manual page does not mention $word"
    missing=1
  fi
done
exit $missing
