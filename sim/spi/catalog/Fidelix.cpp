// FIDELIX parts, after their datasheets. 0x9F answers F8, the memory type and log2 of the size.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// Times of the FM25Q16A datasheet (tPP 0.7/3 ms, tSE 60/300 ms, tBE32 200/1000 ms, tBE
// 300/1500 ms, tCE 3/10 s per MiB, tW 10/15 ms); family figures for the other parts.
constexpr Series kFidelix = {
    .manufacturer = 0xF8,
    .sector = {60 * ms, 300 * ms},
    .block32 = {200 * ms, 1000 * ms},
    .block64 = {300 * ms, 1500 * ms},
    .chip_per_mib = {3 * s, 10 * s},
    .program = {700 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> FidelixParts() {
  return Parts(kFidelix, {
      {"FIDELIX FM25Q08A", 0x32, 1 * MiB},
      {"FIDELIX FM25Q16A", 0x32, 2 * MiB},
      {"FIDELIX FM25Q32A", 0x32, 4 * MiB},
      {"FIDELIX FM25Q64A", 0x32, 8 * MiB},
      {"FIDELIX FM25M64A", 0x43, 8 * MiB},
  });
}

}  // namespace lvdsdxe::sim::catalog
