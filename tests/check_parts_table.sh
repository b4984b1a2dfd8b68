#!/bin/sh
# docs/parts.md must be what `lvdsdxe parts check --markdown` prints now.
set -u
tool=$1
table=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$tool" parts check --markdown > "$out"
status=$?
if [ "$status" -gt 1 ]; then
  echo "lvdsdxe parts check --markdown exited with $status"
  exit 1
fi
if ! diff -u "$table" "$out"; then
  echo "docs/parts.md differs from the parts check: run scripts/update-parts-table.sh (make parts-table)"
  exit 1
fi
