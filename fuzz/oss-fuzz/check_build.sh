#!/usr/bin/env bash
# Runs build.sh as a fuzzing cluster would, in a scratch folder with the local clang and the
# cluster's usual flags for libFuzzer with AddressSanitizer, then checks what it left in $OUT:
# every fuzz target, each running clean over its seed corpus, with the firmware image beside it.
#
#   check_build.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src" "$scratch/work" "$scratch/out"
ln -s "$source_dir" "$scratch/src/lvdsdxe"

export SRC=$scratch/src WORK=$scratch/work OUT=$scratch/out CC=clang CXX=clang++
export CFLAGS="-O1 -fno-omit-frame-pointer -gline-tables-only -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -fsanitize=address -fsanitize-address-use-after-scope -fsanitize=fuzzer-no-link"
export CXXFLAGS=$CFLAGS LIB_FUZZING_ENGINE=-fsanitize=fuzzer JOBS=${JOBS:-4}
"$source_dir/fuzz/oss-fuzz/build.sh" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }

[ -f "$OUT/liblvdsdxe_image.so" ] || { echo "no firmware image in \$OUT"; exit 1; }
targets=$(sed -n 's/^add_fuzz_target(\([a-z_]*\) .*/\1/p' "$source_dir/fuzz/CMakeLists.txt")
for target in $targets; do
  [ -x "$OUT/$target" ] || { echo "$target: not built"; exit 1; }
  seeds=$scratch/seeds/$target
  mkdir -p "$seeds"
  unzip -q "$OUT/${target}_seed_corpus.zip" -d "$seeds"
  "$OUT/$target" -runs=0 "$seeds" >"$scratch/$target.log" 2>&1 || { tail -20 "$scratch/$target.log"; exit 1; }
  echo "$target: built, $(ls "$seeds" | wc -l) seeds run clean"
done
