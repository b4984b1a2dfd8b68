#!/usr/bin/env bash
# Runs libFuzzer targets of the `fuzz` preset, each for a bounded time, on its seed corpus plus
# the inputs it finds (kept in build/fuzz/corpus/<target>/ between runs).
#
#   fuzz/run.sh SECONDS [TARGET...]     every target when none is named
#
# An input that fails is copied into fuzz/corpus/<target>/ as regression-<name>, so that the
# replay test runs it from then on, and the script fails. Prints each target's executions per
# second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(print_engine trace_text identification flash_operations hob_walk store_patch)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

failed=()
for target in "${targets[@]}"; do
  work=build/fuzz/corpus/$target artifacts=build/fuzz/artifacts/$target
  mkdir -p "$work" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  # A store is 128 KiB, and its cases carry three bytes before it.
  [ "$target" = store_patch ] && options+=(-max_len=131075)
  log=build/fuzz/$target.log
  if build/fuzz/bin/lvdsdxe_fuzz_"$target" "${options[@]}" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz $target: clean for ${seconds} s, $rate executions per second"
  else
    failed+=("$target")
    echo "fuzz $target: FAILED (log: $log)"
    grep -E "check failed|ERROR|SUMMARY" "$log" | head -5 || true
    for artifact in "$artifacts"/*; do
      [ -f "$artifact" ] || continue
      cp "$artifact" "fuzz/corpus/$target/regression-$(basename "$artifact")"
      echo "  kept as fuzz/corpus/$target/regression-$(basename "$artifact")"
      rm "$artifact"
    done
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}"; exit 1; }
