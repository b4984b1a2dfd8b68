// Fudan parts, after their datasheets. 0x9F answers A1, the memory type and log2 of the size.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// Times of the FM25Q64 datasheet (tPP 0.7/3 ms, tSE 60/300 ms, tBE32 200/1000 ms, tBE
// 300/1500 ms, tCE 3/10 s per MiB, tW 10/15 ms); family figures for the other parts.
constexpr Series kFudan = {
    .manufacturer = 0xA1,
    .sector = {60 * ms, 300 * ms},
    .block32 = {200 * ms, 1000 * ms},
    .block64 = {300 * ms, 1500 * ms},
    .chip_per_mib = {3 * s, 10 * s},
    .program = {700 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> FudanParts() {
  return Parts(kFudan, {
      {"Fudan FM25W32", 0x28, 4 * MiB},
      {"Fudan FM25W64", 0x28, 8 * MiB},
      {"Fudan FM25W128", 0x28, 16 * MiB},
      {"Fudan FM25Q16", 0x40, 2 * MiB},
      {"Fudan FM25Q32", 0x40, 4 * MiB},
      {"Fudan FM25Q64", 0x40, 8 * MiB},
      {"Fudan FM25Q128", 0x40, 16 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
