// EON parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> EonParts() {
  return {
      {.name = "EON EN25Q64", .jedec_id = {0x1C, 0x30, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(128 * KiB)},
      {.name = "EON EN25F80", .jedec_id = {0x1C, 0x31, 0x14}, .id90 = {0x1C, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "EON EN25S64", .jedec_id = {0x1C, 0x38, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(128 * KiB)},
      {.name = "EON EN25QH128A", .jedec_id = {0x1C, 0x70, 0x18}, .id90 = {0x1C, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(256 * KiB)},
      {.name = "EON EN25QH256A", .jedec_id = {0x1C, 0x70, 0x19}, .id90 = {0x1C, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true},
      {.name = "EON EN25SX64", .jedec_id = {0x1C, 0x78, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(128 * KiB)},
      {.name = "EON EN25P64", .jedec_id = {0x1C, 0x20, 0x17}, .id90 = {0x1C, 0x16}, .capacity = 8 * MiB, .erase = kSector64, .protect = Bp3(128 * KiB), .program_ns = 1500 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
