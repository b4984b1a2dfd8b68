// How the per-part tables (block-protection masks, addressing-mode probes, mode-switch quirks)
// key their rows: a manufacturer, and optionally the id words of the series that the row is for.
#pragma once

#include "platform/Uefi.h"

struct PartSelector {
  UINT8 Manufacturer;
  UINT16 IdWords[4];  // none listed: any id word of the manufacturer
};

// Whether Id, in the form of JedecId (manufacturer in the low byte, id word in the low 16 bits),
// is a part the selector names.
constexpr bool SelectsPart(const PartSelector& Selector, UINT32 Id) {
  if (static_cast<UINT8>(Id) != Selector.Manufacturer) {
    return false;
  }
  if (Selector.IdWords[0] == 0) {
    return true;
  }
  for (const UINT16 Listed : Selector.IdWords) {
    if (Listed != 0 && Listed == static_cast<UINT16>(Id)) {
      return true;
    }
  }
  return false;
}
