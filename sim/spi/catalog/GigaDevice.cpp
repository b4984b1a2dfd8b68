// GigaDevice parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

constexpr BlockProtect kGigaDeviceBp = {.bits = 0x7C, .bottom_bit = 0, .unit = 64 * KiB};
// GD25Q128C: BP2-0 in bits 2-4, TB bit 5, SEC bit 6, CMP in status register 2 bit 6 (0x35).
constexpr BlockProtect kGd25Q128Bp = {.bits = 0x1C, .bottom_bit = 0x20, .unit = 256 * KiB, .sector_bit = 0x40, .complement_bit = 0x4000};
constexpr AddressModeRegister kSr2Ads = {0x35, 0x01};  // GigaDevice status register 2
constexpr AddressModeRegister kGdSr3 = {0x15, 0x08};  // GigaDevice 1.8 V status register 3

}  // namespace

std::vector<FlashPartDatasheet> GigaDeviceParts() {
  return {
      {.name = "GigaDevice GD25Q128C", .jedec_id = {0xC8, 0x40, 0x18}, .id90 = {0xC8, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = kGd25Q128Bp, .status_writable = 0x43FC, .status_registers = 2, .read_register2 = 0x35, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25Q256D", .jedec_id = {0xC8, 0x40, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kSr2Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25LQ128D", .jedec_id = {0xC8, 0x60, 0x18}, .id90 = {0xC8, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = kGigaDeviceBp, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25LQ256D", .jedec_id = {0xC8, 0x60, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = kGigaDeviceBp, .mode_register = kGdSr3, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 500 * us, .status_write_ns = 5 * ms},
      {.name = "GigaDevice GD25B512ME", .jedec_id = {0xC8, 0x47, 0x1A}, .id90 = {0xC8, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = Bp3(1 * MiB), .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 300 * us, .status_write_ns = 2 * ms},
      {.name = "GigaDevice GD55WR256", .jedec_id = {0xC8, 0x65, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp3(512 * KiB), .mode_register = kSr2Ads, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 300 * us, .status_write_ns = 2 * ms},
      {.name = "GigaDevice GD25LB256E", .jedec_id = {0xC8, 0x67, 0x19}, .id90 = {0xC8, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB, 0x40), .mode_register = kFlagStatus, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 300 * us, .status_write_ns = 2 * ms},
  };
}

}  // namespace lvdsdxe::sim::catalog
