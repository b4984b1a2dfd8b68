// FIDELIX parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> FidelixParts() {
  return {
      {.name = "FIDELIX FM25Q16A", .jedec_id = {0xF8, 0x32, 0x15}, .id90 = {0xF8, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB)},
      {.name = "FIDELIX FM25M64A", .jedec_id = {0xF8, 0x43, 0x17}, .id90 = {0xF8, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},
  };
}

}  // namespace lvdsdxe::sim::catalog
