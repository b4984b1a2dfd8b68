#!/usr/bin/env bash
# Fails when a firmware source includes a standard header outside the freestanding set, or a
# header from the host side of the project. The freestanding set is what both firmware builds
# have: the compiler's own <stddef.h> and <stdint.h> (the UEFI target has no C++ library).
set -euo pipefail
cd "$1"
firmware=$(git ls-files -co --exclude-standard -- core debug LVDS chipset Library Flash platform/Uefi.h platform/Hardware.h platform/baremetal | grep -E '\.(h|cpp)$' || true)
[ -n "$firmware" ] || exit 0
bad=$(grep -nE '^\s*#\s*include' $firmware |
  grep -vE '#\s*include\s*<(stddef|stdint)\.h>' |
  grep -vE '#\s*include\s*"(core|debug|LVDS|chipset|Library|Flash)/|#\s*include\s*"platform/(Uefi|Hardware)\.h"' || true)
if [ -n "$bad" ]; then
  echo "firmware sources include hosted or host-side headers:"
  printf '%s\n' "$bad"
  exit 1
fi
