// Fudan parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> FudanParts() {
  return {
      {.name = "Fudan FM25W32", .jedec_id = {0xA1, 0x28, 0x16}, .id90 = {0xA1, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "Fudan FM25Q64", .jedec_id = {0xA1, 0x40, 0x17}, .id90 = {0xA1, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},
  };
}

}  // namespace lvdsdxe::sim::catalog
