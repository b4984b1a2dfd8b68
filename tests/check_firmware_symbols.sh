#!/usr/bin/env bash
# Fails when the firmware library needs any symbol but the hardware access layer's functions
# (declared in Hardware.h) and the memory routines compilers emit on their own.
set -euo pipefail
library=$1 hardware_header=$2
allowed=$( { grep -oE '\b[A-Z][A-Za-z0-9]*\(' "$hardware_header" | tr -d '(' ; printf '%s\n' memcpy memset memmove; } | sort -u)
# Symbols one object of the archive needs and another defines are internal to the firmware;
# _GLOBAL_OFFSET_TABLE_ is the linker's own, for position-independent code.
defined=$(nm --defined-only --format=posix "$library" | awk 'NF >= 2 { print $1 }' | sort -u)
undefined=$(nm --undefined-only --format=posix "$library" | awk '$2 == "U" { print $1 }' | sort -u |
  comm -23 - <(printf '%s\n' "$defined") | grep -vx '_GLOBAL_OFFSET_TABLE_' || true)
unexpected=$(comm -23 <(printf '%s\n' "$undefined" | sed '/^$/d') <(printf '%s\n' "$allowed"))
if [ -n "$unexpected" ]; then
  echo "firmware library needs symbols outside the hardware layer:"
  printf '  %s\n' $unexpected
  exit 1
fi
echo "firmware undefined symbols: $(printf '%s ' $undefined)"
