// Macronix parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

constexpr AddressModeRegister kMxicConfig = {0x15, 0x20};  // Macronix configuration register

}  // namespace

std::vector<FlashPartDatasheet> MacronixParts() {
  return {
      // Macronix: BP3-0 in bits 2-5 from 4 MiB; 4-byte mode in the configuration register bit 5
      {.name = "Macronix MX25L8006E", .jedec_id = {0xC2, 0x20, 0x14}, .id90 = {0xC2, 0x13}, .capacity = 1 * MiB, .erase = kStd, .protect = Bp3(64 * KiB), .program_ns = 600 * us, .status_write_ns = 5 * ms},
      {.name = "Macronix MX25L3233F", .jedec_id = {0xC2, 0x20, 0x16}, .id90 = {0xC2, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 500 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L12835F", .jedec_id = {0xC2, 0x20, 0x18}, .id90 = {0xC2, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 330 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L25645G", .jedec_id = {0xC2, 0x20, 0x19}, .id90 = {0xC2, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L51245G", .jedec_id = {0xC2, 0x20, 0x1A}, .id90 = {0xC2, 0x19}, .capacity = 64 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L1633E", .jedec_id = {0xC2, 0x24, 0x15}, .id90 = {0xC2, 0x14}, .capacity = 2 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 600 * us, .status_write_ns = 5 * ms},
      {.name = "Macronix MX25U12835F", .jedec_id = {0xC2, 0x25, 0x38}, .id90 = {0xC2, 0x37}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 330 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25U25645G", .jedec_id = {0xC2, 0x25, 0x39}, .id90 = {0xC2, 0x38}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX25L3235D", .jedec_id = {0xC2, 0x5E, 0x16}, .id90 = {0xC2, 0x15}, .capacity = 4 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 1400 * us, .status_write_ns = 5 * ms},
      {.name = "Macronix MX25R6435F", .jedec_id = {0xC2, 0x28, 0x17}, .id90 = {0xC2, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 850 * us, .status_write_ns = 10 * ms},
      {.name = "Macronix MX77L25650F", .jedec_id = {0xC2, 0x75, 0x19}, .id90 = {0xC2, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
      {.name = "Macronix MX77U25650F", .jedec_id = {0xC2, 0x76, 0x39}, .id90 = {0xC2, 0x38}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kMxicConfig, .enter_4byte = 0xB7, .exit_4byte = 0xE9, .four_byte_read_program = true, .program_ns = 150 * us, .status_write_ns = 1 * ms},
  };
}

}  // namespace lvdsdxe::sim::catalog
