// XMC parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> XmcParts() {
  return {
      {.name = "XMC XM25QU128B", .jedec_id = {0x20, 0x38, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25QU128C", .jedec_id = {0x20, 0x41, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB)},
      {.name = "XMC XM25QU256C", .jedec_id = {0x20, 0x41, 0x19}, .id90 = {0x20, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp3(512 * KiB), .mode_register = kSr3Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true},
      {.name = "XMC XM25QU80B", .jedec_id = {0x20, 0x50, 0x14}, .id90 = {0x20, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB)},
      {.name = "XMC XM25QU64A", .jedec_id = {0x20, 0x50, 0x17}, .id90 = {0x20, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25QH128C", .jedec_id = {0x20, 0x40, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp3(256 * KiB)},
      {.name = "XMC XM25QH256B", .jedec_id = {0x20, 0x60, 0x19}, .id90 = {0x20, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true},
      {.name = "XMC XM25RH64C", .jedec_id = {0x20, 0x43, 0x17}, .id90 = {0x20, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB)},
      {.name = "XMC XM25RU64C", .jedec_id = {0x20, 0x44, 0x17}, .id90 = {0x20, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp3(128 * KiB)},
      {.name = "XMC XM25QH128A", .jedec_id = {0x20, 0x70, 0x18}, .id90 = {0x20, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = {.bits = 0x1C, .bottom_bit = 0x20, .unit = 256 * KiB, .sector_bit = 0x40}},
      {.name = "XMC XM25QH256A", .jedec_id = {0x20, 0x70, 0x19}, .id90 = {0x20, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true},
  };
}

}  // namespace lvdsdxe::sim::catalog
