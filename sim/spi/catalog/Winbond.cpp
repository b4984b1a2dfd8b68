// Winbond parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> WinbondParts() {
  return {
      {.name = "Winbond W25X40CL", .jedec_id = {0xEF, 0x30, 0x13}, .id90 = {0xEF, 0x12}, .capacity = 512 * KiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q128JV", .jedec_id = {0xEF, 0x40, 0x18}, .id90 = {0xEF, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JV", .jedec_id = {0xEF, 0x40, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q512JV", .jedec_id = {0xEF, 0x40, 0x20}, .id90 = {0xEF, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q80BW", .jedec_id = {0xEF, 0x50, 0x14}, .id90 = {0xEF, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 700 * us},
      {.name = "Winbond W25Q16JW", .jedec_id = {0xEF, 0x60, 0x15}, .id90 = {0xEF, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp3(32 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JW", .jedec_id = {0xEF, 0x60, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q128JV-M", .jedec_id = {0xEF, 0x70, 0x18}, .id90 = {0xEF, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JV-M", .jedec_id = {0xEF, 0x70, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      // Two 32 MiB dies behind one chip select; the model shows the die selected at power-up.
      {.name = "Winbond W25M512JV", .jedec_id = {0xEF, 0x71, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q64JW-M", .jedec_id = {0xEF, 0x80, 0x17}, .id90 = {0xEF, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q256JW-M", .jedec_id = {0xEF, 0x80, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W77Q32JW", .jedec_id = {0xEF, 0x8A, 0x16}, .id90 = {0xEF, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 400 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
