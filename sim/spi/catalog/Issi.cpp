// ISSI parts, after their datasheets. 0x9F answers 9D, the memory type and log2 of the size;
// 0x90 answers 9D and log2 of the size - 1.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// BP3-0 in bits 2-5 (value 1: 64 KiB); the top/bottom choice is a one-time bit of the
// function register, so the status register has none.
BlockProtect IssiProtect(uint32_t) { return Bp4(64 * KiB); }

// IS25LP/WP: times of the IS25LP128F datasheet (tPP 0.2/0.8 ms, tSE 45/300 ms, tBE32
// 100/500 ms, tBE 150/1000 ms, tCE 40/180 s at 16 MiB, tW 2/15 ms); family figures for the
// other sizes. Above 16 MiB 4-byte mode shows in the bank address register, left with 0x29.
constexpr Series kIssi = {
    .manufacturer = 0x9D,
    .sector = {45 * ms, 300 * ms},
    .block32 = {100 * ms, 500 * ms},
    .block64 = {150 * ms, 1000 * ms},
    .chip_per_mib = {2500 * ms, 11'250 * ms},
    .program = {200 * us, 800 * us},
    .status_write = {2 * ms, 15 * ms},
    .protect = IssiProtect,
    .mode_register = kBankExtAdd,
    .exit_4byte = 0x29,
};

}  // namespace

std::vector<FlashPartDatasheet> IssiParts() {
  return Parts(kIssi, {
      {"ISSI IS25LP128F", 0x60, 16 * MiB},
      {"ISSI IS25LP256D", 0x60, 32 * MiB},
      {"ISSI IS25LP080D", 0x60, 1 * MiB},
      {"ISSI IS25LP016D", 0x60, 2 * MiB},
      {"ISSI IS25LP032D", 0x60, 4 * MiB},
      {"ISSI IS25LP064A", 0x60, 8 * MiB},
      {"ISSI IS25LP512M", 0x60, 64 * MiB, 0x1A},
      {"ISSI IS25WP064A", 0x70, 8 * MiB},
      {"ISSI IS25WP256D", 0x70, 32 * MiB},
      {"ISSI IS25WP016D", 0x70, 2 * MiB},
      {"ISSI IS25WP032D", 0x70, 4 * MiB},
      {"ISSI IS25WP128F", 0x70, 16 * MiB},
      {"ISSI IS25WP512M", 0x70, 64 * MiB, 0x1A},
      // IS25LQ: an id type the identification tables lack.
      {"ISSI IS25LQ032B", 0x40, 4 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
