// PUYA parts, after their datasheets. 0x9F answers 85, the memory type and log2 of the size.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// PUYA's fast erase: every erase 8/30 ms (the chip erase per 2 MiB), page program 1.5/3 ms,
// tW 8/12 ms (P25Q16H datasheet; family figures for the other parts).
constexpr Series kPuya = {
    .manufacturer = 0x85,
    .sector = {8 * ms, 30 * ms},
    .block32 = {8 * ms, 30 * ms},
    .block64 = {8 * ms, 30 * ms},
    .chip_per_mib = {4 * ms, 15 * ms},
    .program = {1500 * us, 3 * ms},
    .status_write = {8 * ms, 12 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> PuyaParts() {
  return Parts(kPuya, {
      {"PUYA P25Q16SH", 0x20, 2 * MiB},
      {"PUYA P25Q32SH", 0x20, 4 * MiB},
      {"PUYA P25R16", 0x23, 2 * MiB},
      {"PUYA P25F64", 0x63, 8 * MiB},
      // P25Q-H: an id type the identification tables lack.
      {"PUYA P25Q32H", 0x60, 4 * MiB},
      {"PUYA P25Q128H", 0x60, 16 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
