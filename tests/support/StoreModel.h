// What a boot must do to the NVRAM stores and which setup bytes it must take, written from the
// driver's rules as plain functions over bytes: the oracle of the whole-boot fuzz targets and of
// the fault table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/uefi/InterfaceGuids.h"
#include "sim/uefi/NvramStores.h"

namespace lvdsdxe::test {

// The backup store is active only when the main flag is 0xE0 and the backup flag 0xF0.
inline bool BackupStoreActive(uint8_t main_flag, uint8_t backup_flag) {
  return main_flag == 0xE0 && backup_flag == 0xF0;
}

// Where a successful patch writes the setup bytes: two and three places behind the first
// match; nullopt without a match or when those bytes lie beyond the store.
inline std::optional<size_t> PatchOffset(std::span<const uint8_t> store) {
  if (const auto end = sim::FindLvdsSetupName(store); end && *end + 3 < store.size()) return *end + 2;
  return std::nullopt;
}

// The store as a successful patch leaves it: the setup bytes at the patch offset; without one,
// or with both bytes already equal, it is unchanged.
inline void PatchStore(std::span<uint8_t> store, uint8_t control, uint8_t panel) {
  if (const auto at = PatchOffset(store)) {
    store[*at] = control;
    store[*at + 1] = panel;
  }
}
inline std::vector<uint8_t> PatchedStore(std::span<const uint8_t> store, uint8_t control, uint8_t panel) {
  std::vector<uint8_t> patched(store.begin(), store.end());
  PatchStore(patched, control, panel);
  return patched;
}

// The setup bytes of the first LVDS setup HOB that the driver's walk reaches in a raw HOB list
// (bytes past its end read as zero), or nullopt when it takes the variable path. The first HOB
// is stepped over untested; a HOB shorter than its header ends the walk; a GUID HOB too short
// to hold the setup bytes is not taken.
inline std::optional<std::array<uint8_t, 2>> LvdsSetupInRawHobList(std::span<const uint8_t> list) {
  constexpr uint16_t kEnd = 0xFFFF, kGuidExtension = 4;
  auto byte = [&](size_t at) -> uint8_t { return at < list.size() ? list[at] : 0; };
  auto type = [&](size_t at) { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); };
  auto length = [&](size_t at) { return static_cast<uint16_t>(byte(at + 2) | byte(at + 3) << 8); };
  size_t hob = 0;
  while (type(hob) != kEnd) {
    do {
      if (length(hob) < 8) return std::nullopt;
      hob += length(hob);
      if (hob >= list.size()) return std::nullopt;  // only zeros follow: a zero-length header
    } while (type(hob) != kEnd && type(hob) != kGuidExtension);
    if (type(hob) == kEnd) return std::nullopt;
    bool same = length(hob) >= 26;
    const auto* guid = reinterpret_cast<const uint8_t*>(&sim::kLvdsSetupHobGuid);
    for (size_t k = 0; k < sizeof(EFI_GUID) && same; ++k) same = byte(hob + 8 + k) == guid[k];
    if (same) return std::array<uint8_t, 2>{byte(hob + 24), byte(hob + 25)};
  }
  return std::nullopt;
}

}  // namespace lvdsdxe::test
