// Winbond parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// W25Q status registers 1 and 2 (written together by 0x01, register 2 read by 0x35). Up to
// 16 MiB: BP2-0 in bits 2-4, TB bit 5, SEC bit 6 (4 KiB granularity); above: BP3-0 in bits
// 2-5 and TB bit 6. CMP, status register 2 bit 6, complements the protected area.
constexpr uint16_t kCmp = 0x4000;
constexpr BlockProtect WinbondSecCmp(uint32_t unit) {
  return {.bits = 0x1C, .bottom_bit = 0x20, .unit = unit, .sector_bit = 0x40, .complement_bit = kCmp};
}
constexpr BlockProtect kWinbondBp4Cmp = {.bits = 0x3C, .bottom_bit = 0x40, .unit = 64 * KiB, .complement_bit = kCmp};

}  // namespace

std::vector<FlashPartDatasheet> WinbondParts() {
  return {
      {.name = "Winbond W25X40CL", .jedec_id = {0xEF, 0x30, 0x13}, .id90 = {0xEF, 0x12}, .capacity = 512 * KiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 400 * us},
      {.name = "Winbond W25Q128JV", .jedec_id = {0xEF, 0x40, 0x18}, .id90 = {0xEF, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = WinbondSecCmp(256 * KiB), .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .program_ns = 400 * us},
      {.name = "Winbond W25Q256JV", .jedec_id = {0xEF, 0x40, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kWinbondBp4Cmp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q512JV", .jedec_id = {0xEF, 0x40, 0x20}, .id90 = {0xEF, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = kWinbondBp4Cmp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q80BW", .jedec_id = {0xEF, 0x50, 0x14}, .id90 = {0xEF, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = WinbondSecCmp(64 * KiB), .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .program_ns = 700 * us},
      {.name = "Winbond W25Q16JW", .jedec_id = {0xEF, 0x60, 0x15}, .id90 = {0xEF, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = WinbondSecCmp(32 * KiB), .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .program_ns = 400 * us},
      {.name = "Winbond W25Q256JW", .jedec_id = {0xEF, 0x60, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kWinbondBp4Cmp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W25Q128JV-M", .jedec_id = {0xEF, 0x70, 0x18}, .id90 = {0xEF, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = WinbondSecCmp(256 * KiB), .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .program_ns = 400 * us},
      {.name = "Winbond W25Q256JV-M", .jedec_id = {0xEF, 0x70, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kWinbondBp4Cmp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      // Two 32 MiB dies behind one chip select, chosen by die select 0xC2 (die 0 at power-up).
      {.name = "Winbond W25M512JV", .jedec_id = {0xEF, 0x71, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kWinbondBp4Cmp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .dies = 2, .program_ns = 400 * us},
      {.name = "Winbond W25Q64JW-M", .jedec_id = {0xEF, 0x80, 0x17}, .id90 = {0xEF, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = WinbondSecCmp(128 * KiB), .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .program_ns = 400 * us},
      {.name = "Winbond W25Q256JW-M", .jedec_id = {0xEF, 0x80, 0x19}, .id90 = {0xEF, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kWinbondBp4Cmp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 400 * us},
      {.name = "Winbond W77Q32JW", .jedec_id = {0xEF, 0x8A, 0x16}, .id90 = {0xEF, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 400 * us},
  };
}

}  // namespace lvdsdxe::sim::catalog
