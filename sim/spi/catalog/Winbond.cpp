// Winbond parts, after their datasheets. 0x9F answers EF, the memory type, log2 of the size
// (0x20 for 512 Mbit, 0x21 for 1 Gbit); 0x90 answers EF and log2 of the size - 1.
#include "sim/spi/catalog/Families.h"
#include "sim/spi/catalog/Sfdp.h"

namespace lvdsdxe::sim::catalog {
namespace {

// W25Q status registers 1 and 2 (written together by 0x01, register 2 read by 0x35). Up to
// 16 MiB: BP2-0 in bits 2-4 (value 1: 1/64 of the part, 64 KiB at least), TB bit 5, SEC bit 6
// (4 KiB granularity); above: BP3-0 in bits 2-5 (value 1: 64 KiB) and TB bit 6. CMP, status
// register 2 bit 6, complements the protected area.
constexpr uint16_t kCmp = 0x4000;
BlockProtect WinbondProtect(uint32_t capacity) {
  if (capacity > 16 * MiB) return {.bits = 0x3C, .bottom_bit = 0x40, .unit = 64 * KiB, .complement_bit = kCmp};
  return {.bits = 0x1C, .bottom_bit = 0x20, .unit = Bp3Sixtyfourth(capacity).unit, .sector_bit = 0x40, .complement_bit = kCmp};
}

// W25Q-JV/JW (3 V and 1.8 V) and their -M (DTR) forms, with the times of the W25Q128JV
// datasheet (kCommonTimes).
constexpr Series kJv = [] {
  Series series = OfManufacturer(kCommonTimes, 0xEF);
  series.protect = WinbondProtect;
  series.status_writable = 0x43FC;
  series.status_registers = 2;
  series.read_register2 = 0x35;
  series.mode_register = kSr3Ads;
  return series;
}();
// The older W25Q-FV/BV/DV and BW/DW generation: page program 0.7/3 ms (W25Q128FV datasheet).
constexpr Series kFv = [] {
  Series series = kJv;
  series.program = {700 * us, 3 * ms};
  return series;
}();
// W25X: one status register, BP2-0 with TB; no 32 KiB block erase (W25X16/32/64 datasheets: 0x20, 0xD8, 0xC7/0x60 only); tPP
// 1.5/3 ms, tSE 150/300 ms, tBE 1/2 s, tCE per MiB after W25X32 (20/40 s).
constexpr Series kX = {
    .manufacturer = 0xEF,
    .sector = {150 * ms, 300 * ms},
    .block64 = {1000 * ms, 2000 * ms},
    .chip_per_mib = {5000 * ms, 10'000 * ms},
    .program = {1500 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> WinbondParts() {
  std::vector<FlashPartDatasheet> rows = Parts(kJv, {
      {"Winbond W25Q128JV", 0x40, 16 * MiB},
      {"Winbond W25Q256JV", 0x40, 32 * MiB},
      {"Winbond W25Q512JV", 0x40, 64 * MiB, 0x20},
      {"Winbond W25Q01JV", 0x40, 128 * MiB, 0x21},
      {"Winbond W25Q16JV", 0x40, 2 * MiB},
      {"Winbond W25Q32JV", 0x40, 4 * MiB},
      {"Winbond W25Q64JV", 0x40, 8 * MiB},
      {"Winbond W25Q16JW", 0x60, 2 * MiB},
      {"Winbond W25Q32JW", 0x60, 4 * MiB},
      {"Winbond W25Q64JW", 0x60, 8 * MiB},
      {"Winbond W25Q128JW", 0x60, 16 * MiB},
      {"Winbond W25Q256JW", 0x60, 32 * MiB},
      {"Winbond W25Q512NW", 0x60, 64 * MiB, 0x20},
      {"Winbond W25Q32JV-M", 0x70, 4 * MiB},
      {"Winbond W25Q64JV-M", 0x70, 8 * MiB},
      {"Winbond W25Q128JV-M", 0x70, 16 * MiB},
      {"Winbond W25Q256JV-M", 0x70, 32 * MiB},
      {"Winbond W25Q32JW-M", 0x80, 4 * MiB},
      {"Winbond W25Q64JW-M", 0x80, 8 * MiB},
      {"Winbond W25Q128JW-M", 0x80, 16 * MiB},
      {"Winbond W25Q256JW-M", 0x80, 32 * MiB},
      // W77Q secure flash: the W25Q-JW command set in its standard mode.
      {"Winbond W77Q32JW", 0x8A, 4 * MiB},
      {"Winbond W77Q64JW", 0x8A, 8 * MiB},  // id code by the series' scheme
  });
  // W25Q256JV: the extended address register too (flashrom chips/winbond.c W25Q256JV_Q).
  for (FlashPartDatasheet& row : rows) {
    if (row.name == "Winbond W25Q256JV") {
      row.extended_address_register = true;
      row = WithSfdp(std::move(row), {.minor = 5});
    }
  }
  Append(rows, Parts(kFv, {
      {"Winbond W25Q40CL", 0x40, 512 * KiB},
      {"Winbond W25Q80DV", 0x40, 1 * MiB},
      {"Winbond W25Q40BW", 0x50, 512 * KiB},
      {"Winbond W25Q80BW", 0x50, 1 * MiB},
      {"Winbond W25Q80DW", 0x60, 1 * MiB},
  }));
  // W25X40CL: the later low-power W25X, with 0x52 and the W25Q-FV times; one status register.
  FlashPartDatasheet x40 = Part(kFv, {"Winbond W25X40CL", 0x30, 512 * KiB});
  x40.protect = Bp3(64 * KiB);
  x40.status_writable = 0xFC;
  x40.status_registers = 1;
  x40.read_register2 = 0;
  rows.push_back(std::move(x40));
  // W25Q256FV answers as W25Q256JV does (EF 40 19: Linux winbond.c, flashrom chips/winbond.c).
  // It reads with 0x13 but has no 0x12 and no 4-byte erase (flashrom chips/winbond.c and
  // commit 7fe85694, tested on a real FV): it programs and erases the upper 16 MiB only in
  // 4-byte mode or through its extended address register (0xC5/0xC8 after 0x06, flashrom
  // chips/winbond.c FEATURE_4BA_EAR_C5C8). Leaving 4-byte mode sets that register to 1 (Linux
  // winbond.c, one source: uncertain, and modelled since a firmware that does not clear it then
  // reads and writes the upper half with every 3-byte command). Its SFDP basic table is revision
  // 1.0, JV's 1.5 (Linux winbond.c w25q256_post_bfpt_fixups, one source).
  FlashPartDatasheet fv = Without4ByteOpcodes(Part(kFv, {"Winbond W25Q256FV", 0x40, 32 * MiB}));
  fv.four_byte_read = true;
  fv.extended_address_register = true;
  fv.exit_sets_extended_address = true;
  rows.push_back(WithSfdp(std::move(fv), {.minor = 0}));
  // Two 32 MiB dies behind one chip select, chosen by die select 0xC2 (die 0 at power-up).
  FlashPartDatasheet stacked = Part(kJv, {"Winbond W25M512JV", 0x71, 32 * MiB});
  stacked.dies = 2;
  rows.push_back(std::move(stacked));
  Append(rows, Parts(kX, {
      {"Winbond W25X80", 0x30, 1 * MiB},
      {"Winbond W25X16", 0x30, 2 * MiB},
      {"Winbond W25X32", 0x30, 4 * MiB},
      {"Winbond W25X64", 0x30, 8 * MiB},
  }));
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
