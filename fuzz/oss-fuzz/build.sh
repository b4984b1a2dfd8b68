#!/bin/bash -eu
# Builds every fuzz target the way a fuzzing cluster in OSS-Fuzz's layout runs this script: the
# source in $SRC/lvdsdxe, scratch space in $WORK, and the cluster's compiler ($CC, $CXX), flags
# ($CFLAGS, $CXXFLAGS) and fuzzing engine ($LIB_FUZZING_ENGINE). Into $OUT go each target, the
# firmware image it loads (beside it, where the targets look), its seed corpus as
# <target>_seed_corpus.zip, and its dictionary and options where it has them.
#
# The cluster's flags stay on everything except its coverage instrumentation, which goes on the
# code under test only (the firmware and the tool's input parsers): on the simulator and the
# harness it would cost more than it finds. A coverage build's flags stay as they are.

source_dir=$SRC/lvdsdxe
build_dir=$WORK/lvdsdxe-build
coverage_flag=-fsanitize=fuzzer-no-link

without_coverage_flag() {
  local kept=() flag
  for flag in $1; do
    [ "$flag" = "$coverage_flag" ] || kept+=("$flag")
  done
  echo "${kept[*]:-}"
}
coverage=
[[ " $CXXFLAGS " != *" $coverage_flag "* ]] || coverage=$coverage_flag

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$(without_coverage_flag "$CFLAGS")" -DCMAKE_CXX_FLAGS="$(without_coverage_flag "$CXXFLAGS")" \
  -DLVDSDXE_FUZZ=ON -DLVDSDXE_FUZZERS_ONLY=ON \
  -DLVDSDXE_FUZZ_COVERAGE_FLAGS="$coverage" -DLVDSDXE_FUZZ_ENGINE="$LIB_FUZZING_ENGINE"
cmake --build "$build_dir" --target fuzzers -- -j"${JOBS:-$(nproc)}"

cp "$build_dir/bin/liblvdsdxe_image.so" "$OUT/"
for program in "$build_dir"/bin/lvdsdxe_fuzz_*; do
  target=${program##*/lvdsdxe_fuzz_}
  cp "$program" "$OUT/$target"
  (cd "$source_dir/fuzz/corpus/$target" && zip -q -j "$OUT/${target}_seed_corpus.zip" ./*)
  [ ! -f "$source_dir/fuzz/$target.dict" ] || cp "$source_dir/fuzz/$target.dict" "$OUT/"
done
# A store is 128 KiB, and its cases carry three bytes before it.
printf '[libfuzzer]\nmax_len = 131075\n' >"$OUT/store_patch.options"
