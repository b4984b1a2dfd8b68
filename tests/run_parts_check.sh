#!/bin/sh
# Runs the parts check once for the whole suite, into the JSON file that the verdict tests and the
# table test read. `whole` checks the catalogue; `slice` (the sanitize suite) only a few parts of
# docs/parts.md: for each verdict the first part of 16 MiB or less and the first one above.
# Usage: run_parts_check.sh <lvdsdxe> <out.json> <docs/parts.md> whole|slice
set -u
tool=$1 out=$2 table=$3 extent=$4
set --
if [ "$extent" = slice ]; then
  names=$(awk -F' [|] ' '/^\| / && $1 != "| Part" && $5 != "Verdict" {
      sub(/^\| /, "", $1); split($3, size, " ")
      key = $5 (size[2] == "MiB" && size[1] + 0 > 16 ? " large" : " small")
      if (!(key in seen)) { seen[key] = 1; print $1 }
    }' "$table")
  while IFS= read -r name; do set -- "$@" --part "$name"; done <<EOF_NAMES
$names
EOF_NAMES
fi
"$tool" parts check --json "$@" > "$out.tmp"
status=$?
if [ "$status" -gt 1 ]; then
  echo "lvdsdxe parts check exited with $status"
  exit 1
fi
mv "$out.tmp" "$out"
