// GigaDevice parts, after their datasheets. 0x9F answers C8, the memory type and log2 of the
// size (0x1A for 512 Mbit); 0x90 answers C8 and log2 of the size - 1.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

constexpr AddressModeRegister kSr2Ads = {0x35, 0x01};  // status register 2
constexpr AddressModeRegister kLowVoltageSr3 = {0x15, 0x08};  // 1.8 V parts: status register 3

// To 16 MiB BP2-0 in bits 2-4 (value 1: 1/64 of the part), TB bit 5, SEC bit 6, CMP in status
// register 2 bit 6 (0x35); from 32 MiB BP3-0 in bits 2-5 with TB in bit 6.
BlockProtect GigaDeviceProtect(uint32_t capacity) {
  if (capacity > 16 * MiB) return Bp4(64 * KiB, 0x40);
  return {.bits = 0x1C, .bottom_bit = 0x20, .unit = Bp3Sixtyfourth(capacity).unit, .sector_bit = 0x40, .complement_bit = 0x4000};
}

// GD25Q/GD25LQ: times of the GD25Q128C datasheet (tPP 0.5/2.4 ms, tSE 50/400 ms, tBE32
// 150/800 ms, tBE 250/1200 ms, tCE 50/250 s at 16 MiB, tW 5/30 ms); family figures for the
// other sizes.
constexpr Series kQ = {
    .manufacturer = 0xC8,
    .sector = {50 * ms, 400 * ms},
    .block32 = {150 * ms, 800 * ms},
    .block64 = {250 * ms, 1200 * ms},
    .chip_per_mib = {3125 * ms, 15'625 * ms},
    .program = {500 * us, 2400 * us},
    .status_write = {5 * ms, 30 * ms},
    .protect = GigaDeviceProtect,
    .status_writable = 0x43FC,
    .status_registers = 2,
    .read_register2 = 0x35,
    .mode_register = kSr2Ads,
};
constexpr Series kLq = [] {
  Series series = kQ;
  series.mode_register = kLowVoltageSr3;
  return series;
}();
// The E/ME generation (GD25B512ME, GD25LB256E): tPP 0.3/1.2 ms, tW 2/30 ms; 4-byte mode shows
// in a flag status register read with 0x70.
constexpr Series kE = [] {
  Series series = kQ;
  series.program = {300 * us, 1200 * us};
  series.status_write = {2 * ms, 30 * ms};
  series.mode_register = kFlagStatus;
  return series;
}();

}  // namespace

std::vector<FlashPartDatasheet> GigaDeviceParts() {
  std::vector<FlashPartDatasheet> rows = Parts(kQ, {
      {"GigaDevice GD25Q128C", 0x40, 16 * MiB},
      {"GigaDevice GD25Q256D", 0x40, 32 * MiB},
      {"GigaDevice GD25Q40C", 0x40, 512 * KiB},
      {"GigaDevice GD25Q80C", 0x40, 1 * MiB},
      {"GigaDevice GD25Q16C", 0x40, 2 * MiB},
      {"GigaDevice GD25Q32C", 0x40, 4 * MiB},
      {"GigaDevice GD25Q64C", 0x40, 8 * MiB},
      // GD25VQ: the 2.3-3.6 V series, of an id type the identification tables lack.
      {"GigaDevice GD25VQ16C", 0x42, 2 * MiB},
      {"GigaDevice GD25VQ32C", 0x42, 4 * MiB},
      {"GigaDevice GD55WR256", 0x65, 32 * MiB},
  });
  Append(rows, Parts(kLq, {
      {"GigaDevice GD25LQ128D", 0x60, 16 * MiB},
      {"GigaDevice GD25LQ256D", 0x60, 32 * MiB},
      {"GigaDevice GD25LQ80C", 0x60, 1 * MiB},
      {"GigaDevice GD25LQ16C", 0x60, 2 * MiB},
      {"GigaDevice GD25LQ32D", 0x60, 4 * MiB},
      {"GigaDevice GD25LQ64C", 0x60, 8 * MiB},
  }));
  Append(rows, Parts(kE, {
      {"GigaDevice GD25B512ME", 0x47, 64 * MiB},
      {"GigaDevice GD25LB256E", 0x67, 32 * MiB},
      {"GigaDevice GD25LB512ME", 0x67, 64 * MiB},
  }));
  // The parts above 16 MiB are modelled with status register 1 alone: their register 2 holds
  // the 4-byte mode bit that the mode register read shows.
  for (FlashPartDatasheet& row : rows) {
    if (row.capacity <= 16 * MiB) continue;
    row.status_writable = 0xFC;
    row.status_registers = 1;
    row.read_register2 = 0;
  }
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
