// ISSI parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {

std::vector<FlashPartDatasheet> IssiParts() {
  return {
      // ISSI: BP3-0 in bits 2-5; 4-byte mode in the bank address register, left with 0x29
      {.name = "ISSI IS25LP128F", .jedec_id = {0x9D, 0x60, 0x18}, .id90 = {0x9D, 0x17}, .capacity = 16 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 200 * us, .status_write_ns = 2 * ms},
      {.name = "ISSI IS25LP256D", .jedec_id = {0x9D, 0x60, 0x19}, .id90 = {0x9D, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true, .program_ns = 200 * us, .status_write_ns = 2 * ms},
      {.name = "ISSI IS25WP064A", .jedec_id = {0x9D, 0x70, 0x17}, .id90 = {0x9D, 0x16}, .capacity = 8 * MiB, .erase = kStd, .protect = Bp4(64 * KiB), .program_ns = 200 * us, .status_write_ns = 2 * ms},
      {.name = "ISSI IS25WP256D", .jedec_id = {0x9D, 0x70, 0x19}, .id90 = {0x9D, 0x18}, .capacity = 32 * MiB, .erase = kStd4, .protect = Bp4(64 * KiB), .mode_register = kBankExtAdd, .enter_4byte = 0xB7, .exit_4byte = 0x29, .four_byte_read_program = true, .program_ns = 200 * us, .status_write_ns = 2 * ms},
  };
}

}  // namespace lvdsdxe::sim::catalog
