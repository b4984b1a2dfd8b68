#!/usr/bin/env bash
# The speed of fuzz targets, two builds side by side:
#
#   fuzz/speed.sh [-n PAIRS] [-r RUNS] BIN_A BIN_B [TARGET...]    hob_walk store_patch flash_operations by default
#
# BIN_A and BIN_B are folders of built targets (build/fuzz/bin of two trees, or copies). Each
# target runs RUNS inputs (20,000 by default) with -seed=1, one process, from a copy of its
# repository corpus (fuzz/corpus/<target>/ of this tree) into an empty scratch corpus in
# /dev/shm, with the options fuzz/run.sh gives it; A then B, PAIRS times (3 by default). Prints
# per run the processor time (user and system) of the whole process, its start and the corpus
# load included, and the wall time; per target the median of each build and of the ratios B/A of
# the pairs, with their ranges, and the load average before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

pairs=3 runs=20000
while getopts "n:r:" option; do
  case $option in
    n) pairs=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) sed -n '2,13p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '2,13p' "$0"; exit 2; }
bin_a=$1 bin_b=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(hob_walk store_patch flash_operations)

# As fuzz/run.sh runs them.
target_options() {
  case $1 in
    store_patch) echo "-max_len=131075 -detect_leaks=0" ;;
    board_file) echo "-dict=fuzz/board_file.dict" ;;
    cmos_decode) ;;
    *) echo "-detect_leaks=0" ;;
  esac
}

# Prints "CPU WALL" in seconds for one run.
run_once() {
  local program=$1/lvdsdxe_fuzz_$2 scratch
  scratch=$(mktemp -d /dev/shm/lvdsdxe-speed.XXXXXX)
  mkdir "$scratch/new" "$scratch/corpus"
  cp fuzz/corpus/"$2"/* "$scratch/corpus/"
  # shellcheck disable=SC2046
  /usr/bin/time -f "%U %S %e" -o "$scratch/time" "$program" -runs="$runs" -seed=1 $(target_options "$2") \
    "$scratch/new" "$scratch/corpus" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; rm -rf "$scratch"; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$scratch/time"
  rm -rf "$scratch"
}

# The median and range of numbers, one a line.
summary() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for target in "${targets[@]}"; do
  a_times=() b_times=() ratios=()
  for ((pair = 1; pair <= pairs; ++pair)); do
    read -r a a_wall < <(run_once "$bin_a" "$target")
    read -r b b_wall < <(run_once "$bin_b" "$target")
    echo "$target pair $pair: A $a s (wall $a_wall), B $b s (wall $b_wall)"
    a_times+=("$a") b_times+=("$b") ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')")
  done
  echo "$target: A $(printf '%s\n' "${a_times[@]}" | summary) s, B $(printf '%s\n' "${b_times[@]}" | summary) s," \
       "B/A $(printf '%s\n' "${ratios[@]}" | summary)"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
