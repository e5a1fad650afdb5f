#!/usr/bin/env bash
# The installed library as a program outside this tree sees it: `cmake
# --install` into a fresh prefix, then the two example programs built against
# that prefix with CMake (shared and static library) and with pkg-config, and
# run: the capacity of a picture, a tar archive piped through a picture and
# back, and the picture compared byte for byte with the one vesk writes.
# Usage: examples_test.sh cmake build-dir source-dir vesk make_sample_image c++-compiler
# Exits 77 (skipped) when pkg-config or tar is missing.
set -euo pipefail
cmake=$1
build=$2
source=$3
vesk=$4
make_sample_image=$5
cxx=$6
for tool in pkg-config tar; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libvesk.a | head -1)")
[[ -n $libdir && -f $libdir/libvesk.a ]] || fail "libvesk.a is not installed"
for file in "$prefix/include/vesk/vesk.h" "$libdir/cmake/vesk/veskConfig.cmake" \
            "$libdir/cmake/vesk/veskConfigVersion.cmake" "$libdir/pkgconfig/vesk.pc"; do
  [[ -s $file ]] || fail "missing after install: ${file#"$prefix"/}"
done
# libvesk.so -> libvesk.so.0 -> libvesk.so.0.6.0, whose SONAME is libvesk.so.0.
[[ $(readlink "$libdir/libvesk.so") == libvesk.so.0 ]] || fail "libvesk.so points at $(readlink "$libdir/libvesk.so")"
[[ $(readlink "$libdir/libvesk.so.0") == libvesk.so.0.6.0 ]] || fail "libvesk.so.0 points elsewhere"
if command -v readelf >/dev/null; then
  readelf -d "$libdir/libvesk.so.0.6.0" | grep -q 'SONAME.*\[libvesk.so.0\]' || fail "no SONAME libvesk.so.0"
  needed=$(readelf -d "$libdir/libvesk.so.0.6.0" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  [[ $needed == "libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 " || $needed == "libc.so.6 libgcc_s.so.1 libstdc++.so.6 " ]] ||
    fail "libvesk needs more than the C++ standard library: $needed"
fi

# Built with CMake against the package, once per library kind, and with
# pkg-config against the shared library.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
for kind in shared static; do
  static=OFF
  [[ $kind == static ]] && static=ON
  "$cmake" -S "$source/examples" -B "$work/cmake-$kind" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DVESK_EXAMPLES_STATIC=$static >/dev/null || fail "configuring the examples ($kind)"
  "$cmake" --build "$work/cmake-$kind" >/dev/null || fail "building the examples ($kind)"
done
mkdir "$work/pc"
export PKG_CONFIG_PATH=$libdir/pkgconfig
for tool in capacity pipe; do
  # shellcheck disable=SC2046  # pkg-config prints several words on purpose
  "$cxx" -std=c++17 -o "$work/pc/vesk-$tool" "$source/examples/$tool.cpp" $(pkg-config --cflags --libs vesk) \
    -Wl,-rpath,"$(pkg-config --variable=libdir vesk)" || fail "building vesk-$tool with pkg-config"
done
if readelf -d "$work/cmake-static/vesk-pipe" | grep -q 'NEEDED.*libvesk'; then fail "the static build needs libvesk.so"; fi
readelf -d "$work/pc/vesk-pipe" | grep -q 'NEEDED.*\[libvesk.so.0\]' || fail "the pkg-config build does not use libvesk.so.0"

cd "$work"
"$make_sample_image" host.bmp 320 240 >/dev/null
"$make_sample_image" padded.bmp 101 100 >/dev/null
mkdir -p dir/sub
printf 'first file\n' > dir/a.txt
head -c 20000 /dev/urandom > dir/sub/random.bin
tar cf archive.tar dir

for bin in cmake-shared cmake-static pc; do
  capacity=$work/$bin/vesk-capacity
  pipe=$work/$bin/vesk-pipe
  # 320 x 240 x 3 = 230400 pixel bytes; "stdin" takes 5 bytes, the terminator
  # and the size 5 more: 230400 / 8 - 10, / 4 - 10, / 2 - 10.
  expected='host.bmp: BMP, 320 x 240, 24 bits per pixel
pixel bytes: 230400
largest guest stored as "stdin" (5 bytes):
  -b 1: 28790 bytes
  -b 2: 57590 bytes
  -b 4: 115190 bytes'
  [[ $("$capacity" host.bmp) == "$expected" ]] || fail "$bin: capacity of host.bmp: $("$capacity" host.bmp)"
  # 101 x 3 = 303 bytes a row, padded to 304.
  "$capacity" padded.bmp | grep -q '^warning: each row ends in 1 padding byte' || fail "$bin: no padding warning"
  if "$capacity" archive.tar >/dev/null 2>&1; then fail "$bin: capacity accepted a tar archive"; fi
  # The observer's detail, through a class derived outside the library.
  refusal=$("$capacity" archive.tar 2>&1 || true)
  [[ $refusal == *"neither an uncompressed TGA nor a BMP. (header byte 0 is 100 where 0 belongs)" ]] ||
    fail "$bin: no detail for the tar archive: $refusal"

  # tar through the picture and back.
  tar c dir | "$pipe" hide host.bmp -b 2 -p secret > card.bmp || fail "$bin: hide from a pipe"
  rm -rf out && mkdir out
  "$pipe" retrieve card.bmp -b 2 -p secret 2>/dev/null | tar x -C out || fail "$bin: retrieve into tar"
  diff -r dir out/dir || fail "$bin: the archive did not come back whole"
  # Reading the picture from a pipe gives the same bytes as reading the file.
  "$pipe" retrieve card.bmp -b 2 -p secret > from-file.tar 2>/dev/null
  # (cat may die of SIGPIPE: retrieve stops reading after the hidden data.)
  "$pipe" retrieve - -b 2 -p secret < <(cat card.bmp) > from-pipe.tar 2>/dev/null || fail "$bin: retrieve from a pipe"
  [[ -s from-file.tar ]] && cmp from-file.tar from-pipe.tar || fail "$bin: a piped picture gave other bytes"

  # The same picture as the console program writes for the same inputs.
  rm -f console.bmp
  "$vesk" hide -h host.bmp -g archive.tar -o console.bmp -b 4 -p pw -s >/dev/null
  "$pipe" hide host.bmp -n archive.tar -b 4 -p pw -s < archive.tar > card.bmp || fail "$bin: hide archive.tar"
  cmp console.bmp card.bmp || fail "$bin: vesk-pipe and vesk wrote different pictures"
  # And the console program takes the archive out of the library's picture.
  mkdir -p back && rm -f back/archive.tar
  (cd back && "$vesk" retrieve -h ../card.bmp -b 4 -p pw >/dev/null)
  cmp archive.tar back/archive.tar || fail "$bin: vesk did not retrieve what vesk-pipe hid"
  stored=$("$pipe" retrieve card.bmp -b 4 -p pw 2>&1 >/dev/null)
  [[ $stored == 'vesk-pipe: stored as "archive.tar", '$(stat -c %s archive.tar)' bytes' ]] || fail "$bin: $stored"

  # Failures are exit codes, not a picture.
  head -c 200000 /dev/urandom > big.bin
  if "$pipe" hide host.bmp < big.bin > too-big.bmp 2>/dev/null; then
    fail "$bin: a guest too large for the host was accepted"
  fi
  [[ ! -s too-big.bmp ]] || fail "$bin: a refused hide wrote a picture"
  if "$pipe" retrieve host.bmp > nothing.bin 2>/dev/null; then fail "$bin: retrieved from a picture without data"; fi
done

# The README's smallest complete program, as printed there, built with the
# pkg-config line it gives and run on a picture and a letter.
sed -n '/^The smallest complete program/,/^```$/p' "$source/README.md" | sed -n '/^```cpp$/,/^```$/p' |
  sed '1d;$d' > readme-example.cpp
grep -q 'vesk::retrieve' readme-example.cpp || fail "the README's example program was not found"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
"$cxx" -std=c++17 -o readme-example readme-example.cpp $(pkg-config --cflags --libs vesk) \
  -Wl,-rpath,"$(pkg-config --variable=libdir vesk)" || fail "building the README's example"
mkdir readme && cd readme
cp ../host.bmp holiday.bmp
printf 'Dear friend,\nthe README example works.\n' > letter.txt
[[ $(../readme-example) == "letter.txt, $(stat -c %s letter.txt) bytes" ]] || fail "the README's example printed something else"
cmp letter.txt retrieved-letter.txt || fail "the README's example did not get the letter back"
echo "examples built with CMake (shared, static) and pkg-config; all ran, and so did the README's example"
