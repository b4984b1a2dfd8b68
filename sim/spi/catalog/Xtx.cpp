// XTX parts, after their datasheets: Winbond-style command set and status register.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// XT25F-B/XT25Q-D: times of the XT25F128B datasheet (tPP 0.7/2.4 ms, tSE 60/300 ms, tBE32
// 200/1200 ms, tBE 300/1600 ms, tCE 45/120 s at 16 MiB, tW 8/12 ms); family figures for the
// other sizes.
constexpr Series kXtx = {
    .manufacturer = 0x0B,
    .sector = {60 * ms, 300 * ms},
    .block32 = {200 * ms, 1200 * ms},
    .block64 = {300 * ms, 1600 * ms},
    .chip_per_mib = {2800 * ms, 7500 * ms},
    .program = {700 * us, 2400 * us},
    .status_write = {8 * ms, 12 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> XtxParts() {
  return Parts(kXtx, {
      {"XTX XT25F08B", 0x40, 1 * MiB},
      {"XTX XT25F16B", 0x40, 2 * MiB},
      {"XTX XT25F32B", 0x40, 4 * MiB},
      {"XTX XT25F64B", 0x40, 8 * MiB},
      {"XTX XT25F128B", 0x40, 16 * MiB},
      {"XTX XT25Q64D", 0x60, 8 * MiB},
      {"XTX XT25Q128D", 0x60, 16 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
