// ESMT parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> EsmtParts() {
  return {
      // ESMT: SST-compatible status write (0x50)
      {.name = "ESMT F25L32PA", .jedec_id = {0x8C, 0x20, 0x16}, .id90 = {0x8C, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .enable_write_status = true, .program_ns = 1500 * us},
      {.name = "ESMT F25L32PB", .jedec_id = {0x8C, 0x21, 0x16}, .id90 = {0x8C, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .enable_write_status = true, .program_ns = 1500 * us},
      {.name = "ESMT F25L16QA", .jedec_id = {0x8C, 0x40, 0x15}, .id90 = {0x8C, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 1500 * us},
      {.name = "ESMT F25L32QA", .jedec_id = {0x8C, 0x41, 0x16}, .id90 = {0x8C, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 1500 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
