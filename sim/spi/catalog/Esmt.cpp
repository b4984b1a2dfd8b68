// ESMT parts, after their datasheets. 0x9F answers 8C, the memory type and log2 of the size.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// Times of the F25L32PA datasheet (tPP 1.5/3 ms, tSE 40/300 ms, tBE32 200/1000 ms, tBE
// 300/2000 ms, tCE 8/20 s per MiB, tW 10/15 ms); family figures for the other parts.
constexpr Series kEsmt = {
    .manufacturer = 0x8C,
    .sector = {40 * ms, 300 * ms},
    .block32 = {200 * ms, 1000 * ms},
    .block64 = {300 * ms, 2000 * ms},
    .chip_per_mib = {8 * s, 20 * s},
    .program = {1500 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};

// The F25L-PA/PB: BP2-0 in bits 2-4, TB in bit 5, bit 6 reserved, BPL in bit 7, which locks
// the BP bits while WP# is low (ESMT F25S04PA datasheet Table 2; flashrom reads F25L32PA as
// BP2-0 and BPL, so TB there is uncertain); the SST-compatible status write (0x50).
FlashPartDatasheet Pa(std::string name, uint8_t type, uint32_t capacity) {
  FlashPartDatasheet row = Part(kEsmt, {std::move(name), type, capacity});
  row.protect = Bp3(64 * KiB);
  row.status_writable = 0xBC;
  row.enable_write_status = true;
  return row;
}

}  // namespace

std::vector<FlashPartDatasheet> EsmtParts() {
  std::vector<FlashPartDatasheet> rows = {
      Pa("ESMT F25L32PA", 0x20, 4 * MiB),
      Pa("ESMT F25L08PA", 0x20, 1 * MiB),
      Pa("ESMT F25L16PA", 0x20, 2 * MiB),
      Pa("ESMT F25L32PB", 0x21, 4 * MiB),
  };
  Append(rows, Parts(kEsmt, {
      {"ESMT F25L16QA", 0x40, 2 * MiB},
      {"ESMT F25L32QA", 0x41, 4 * MiB},
      {"ESMT F25L64QA", 0x41, 8 * MiB},
  }));
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
