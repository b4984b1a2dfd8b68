// XTX parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> XtxParts() {
  return {
      {.name = "XTX XT25F16B", .jedec_id = {0x0B, 0x40, 0x15}, .id90 = {0x0B, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB)},
      {.name = "XTX XT25F128B", .jedec_id = {0x0B, 0x40, 0x18}, .id90 = {0x0B, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB)},
      {.name = "XTX XT25Q64D", .jedec_id = {0x0B, 0x60, 0x17}, .id90 = {0x0B, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},
  };
}

}  // namespace lvdsdxe::sim::catalog
