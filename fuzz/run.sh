#!/usr/bin/env bash
# A fuzzing campaign over the libFuzzer targets of the `fuzz` preset, one target after another:
#
#   fuzz/run.sh [-j WORKERS] [-m] [-b BIN] SECONDS [TARGET...]     every target when none is named
#
# BIN is a folder of already built targets (a copy, so that rebuilding the tree cannot change
# them under a running campaign); without it the `fuzz` preset is built and its targets run.
# Each target runs for SECONDS with WORKERS processes (libFuzzer's fork mode; 1 by default),
# from its corpus in the repository (fuzz/corpus/<target>/) plus the inputs earlier runs found
# (build/fuzz/corpus/<target>/), and goes on past failures. At the end:
#   - every failing input is run again and the failures are told apart by their first report
#     line; one input of each is kept as fuzz/corpus/<target>/regression-<hash>, so that the
#     replay test runs it from then on;
#   - with -m, the corpus is merged and minimised: the named cases (seed-*, regression-*) stay,
#     and the fewest other inputs that keep every coverage feature replace the unnamed ones in
#     fuzz/corpus/<target>/.
# Prints per target the inputs executed, inputs per second, coverage and failures; fails when
# any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

workers=1 merge=0 bin=
while getopts "j:mb:" option; do
  case $option in
    j) workers=$OPTARG ;;
    m) merge=1 ;;
    b) bin=$OPTARG ;;
    *) sed -n '2,19p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,19p' "$0"; exit 2; }
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(print_engine trace_text identification flash_operations hob_walk store_patch board_file cmos_decode)

if [ -z "$bin" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz >/dev/null
  bin=build/fuzz/bin
fi

# Options a target needs beyond the common ones. The firmware allocates nothing on the host, so
# the targets that run it leave out LeakSanitizer, whose heap scans would take most of their time
# (the boot targets check the firmware's pool for leaks themselves).
target_options() {
  case $1 in
    store_patch) echo "-max_len=131075 -detect_leaks=0" ;;  # a 128 KiB store and the three bytes before it
    board_file) echo "-dict=fuzz/board_file.dict" ;;
    cmos_decode) ;;
    *) echo "-detect_leaks=0" ;;
  esac
}

# The line that tells one failure from another: the check that failed, or the sanitizer's
# summary, without the values in it (numbers, quoted text).
failure_signature() {
  grep -m1 -E "check failed|^SUMMARY: |ERROR: libFuzzer" "$1" |
    sed -E "s/0x[0-9a-fA-F]+|[0-9]+//g; s/'[^']*'//g; s/\"[^\"]*\"//g"
}

failed=()
for target in "${targets[@]}"; do
  program=$bin/lvdsdxe_fuzz_$target
  corpus=fuzz/corpus/$target work=build/fuzz/corpus/$target artifacts=build/fuzz/artifacts/$target
  reruns=build/fuzz/reruns/$target log=build/fuzz/$target.log
  rm -rf "$artifacts" "$reruns"
  mkdir -p "$work" "$artifacts" "$reruns"
  # shellcheck disable=SC2046
  "$program" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=4096 -print_funcs=0 -artifact_prefix="$artifacts/" $(target_options "$target") \
    "$work" "$corpus" >"$log" 2>&1 || true

  # The last progress line: "#N: cov: C ft: F corp: K exec/s R oom/timeout/crash: O/T/X time: S ...".
  progress=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  executed=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$progress")
  coverage=$(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+) .*/\1 edges, \2 features/' <<<"$progress")
  elapsed=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$progress")
  rate=$(( ${elapsed:-0} > 0 ? ${executed:-0} / elapsed : 0 ))

  declare -A seen=()
  kept=0
  for artifact in "$artifacts"/*; do
    [ -f "$artifact" ] || continue
    report=$reruns/$(basename "$artifact").log
    "$program" -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$reruns/" \
      $(target_options "$target" | sed 's/-dict=[^ ]*//') "$artifact" >"$report" 2>&1 || true
    signature=$(failure_signature "$report")
    [ -n "$signature" ] || signature="$(basename "$artifact" | cut -d- -f1)"
    [ -z "${seen[$signature]:-}" ] || continue
    seen[$signature]=1
    name=regression-$(sha1sum "$artifact" | cut -c1-16)
    cp "$artifact" "$corpus/$name"
    echo "  $target: $signature"
    echo "    kept as $corpus/$name"
    kept=$((kept + 1))
  done
  unset seen

  if [ "$merge" = 1 ]; then
    merged=build/fuzz/merged/$target
    rm -rf "$merged"
    mkdir -p "$merged"
    cp "$corpus"/seed-* "$corpus"/regression-* "$merged"/ 2>/dev/null || true
    "$program" -merge=1 -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$reruns/" \
      $(target_options "$target" | sed 's/-dict=[^ ]*//') \
      "$merged" "$work" "$corpus" >"build/fuzz/$target.merge.log" 2>&1
    find "$corpus" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regression-*' -delete
    find "$merged" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regression-*' -exec cp {} "$corpus"/ \;
  fi
  files=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  size=$(du -sk --apparent-size "$corpus" | cut -f1)

  echo "fuzz $target: ${executed:-0} inputs in ${elapsed:-0} s ($rate/s, $workers workers), coverage ${coverage:-unknown}," \
       "$kept failures; corpus $files files, $size KiB"
  [ "$kept" = 0 ] || failed+=("$target")
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}"; exit 1; }
