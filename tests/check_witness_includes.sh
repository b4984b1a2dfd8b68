#!/usr/bin/env bash
# The simulator, the tool and the test support are witnesses of the firmware: they spell every
# GUID, layout, address and index map themselves. Fails when a source there includes a header of
# the firmware side that the allowed list does not name, or uses a constant that an allowed
# firmware header (or a firmware header it includes) defines.
# Usage: check_witness_includes.sh <source dir> <allowed list>
set -euo pipefail
cd "$1"
allowed=$(grep -vE '^\s*(#|$)' "$2")
witness=$(git ls-files -co --exclude-standard -- sim tools tests/support | grep -E '\.(h|cpp)$' || true)
[ -n "$witness" ] || exit 0
firmware_dirs='core|debug|LVDS|chipset|Library|Flash|platform'

status=0
included=$(grep -nE "^\s*#\s*include\s*\"($firmware_dirs)/" $witness || true)
while IFS= read -r line; do
  [ -n "$line" ] || continue
  header=$(sed -E 's/.*#\s*include\s*"([^"]+)".*/\1/' <<<"$line")
  if ! grep -qxF "$header" <<<"$allowed"; then
    [ $status -eq 1 ] || echo "firmware headers included outside the allowed list ($2):"
    echo "  $line"
    status=1
  fi
done <<<"$included"

# The constants of the allowed firmware headers and of the firmware headers they include.
declare -A seen=()
queue=$(grep -vE '^platform/' <<<"$allowed" || true)
constants=""
while [ -n "$queue" ]; do
  header=$(head -n1 <<<"$queue"); queue=$(tail -n +2 <<<"$queue")
  [ -z "${seen[$header]:-}" ] && [ -f "$header" ] || continue
  seen[$header]=1
  constants+=$(grep -oE '\bconstexpr\b[^=;(]*\b[A-Za-z_][A-Za-z0-9_]*\s*(=|\{|\[)' "$header" |
    sed -E 's/\s*(=|\{|\[)$//; s/.*[^A-Za-z0-9_]//' || true)$'\n'
  constants+=$(grep -oE '^\s*#\s*define\s+[A-Za-z_][A-Za-z0-9_]*' "$header" | awk '{print $NF}' || true)$'\n'
  queue+=$'\n'$(grep -oE "#\s*include\s*\"($firmware_dirs)/[^\"]+\"" "$header" | sed -E 's/.*"([^"]+)"/\1/' |
    grep -vE '^platform/' || true)
  queue=$(sed '/^$/d' <<<"$queue")
done
for name in $(sort -u <<<"$constants"); do
  uses=$(grep -nwF "$name" $witness || true)
  if [ -n "$uses" ]; then
    echo "a firmware constant used by the witnesses (spell it from its definition instead): $name"
    printf '  %s\n' "$uses"
    status=1
  fi
done
exit $status
