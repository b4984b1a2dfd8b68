// PUYA parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> PuyaParts() {
  return {
      {.name = "PUYA P25Q16SH", .jedec_id = {0x85, 0x20, 0x15}, .id90 = {0x85, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 1500 * us},
      {.name = "PUYA P25R16", .jedec_id = {0x85, 0x23, 0x15}, .id90 = {0x85, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 1500 * us},
      {.name = "PUYA P25F64", .jedec_id = {0x85, 0x63, 0x17}, .id90 = {0x85, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 1500 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
