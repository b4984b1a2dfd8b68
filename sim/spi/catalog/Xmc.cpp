// XMC parts, after their datasheets. XMC shares manufacturer code 0x20 with Micron; its parts
// answer 0x9F with 20, the memory type and log2 of the size, and 0x90 with 20 and log2 - 1.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// Times of the XM25QH128C datasheet (tPP 0.5/3 ms, tSE 45/400 ms, tBE32 150/1600 ms, tBE
// 200/2000 ms, tCE 40/200 s at 16 MiB, tW 10/15 ms); family figures for the other parts.
constexpr Series kXmc = {
    .manufacturer = 0x20,
    .sector = {45 * ms, 400 * ms},
    .block32 = {150 * ms, 1600 * ms},
    .block64 = {200 * ms, 2000 * ms},
    .chip_per_mib = {2500 * ms, 12'500 * ms},
    .program = {500 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
    .mode_register = kSr3Ads,
};
// XM25QH-A/B above 16 MiB: 4-byte mode in the bank address register, left with 0x29.
constexpr Series kBank = [] {
  Series series = kXmc;
  series.mode_register = kBankExtAdd;
  series.exit_4byte = 0x29;
  return series;
}();

FlashPartDatasheet WithProtect(FlashPartDatasheet row, BlockProtect protect) {
  row.protect = protect;
  return row;
}

// XM25QU64C: BP2-0 in bits 2-4, TB bit 5, SEC bit 6, SRP bit 7; status register 2 (0x35) has
// SRL in bit 0 and CMP in bit 6, written after register 1 by the status write (flashrom's XMC
// table; uncertain, one source).
FlashPartDatasheet WithSecAndCmp(FlashPartDatasheet row) {
  row.protect = {.bits = 0x1C, .bottom_bit = 0x20, .unit = Bp3Sixtyfourth(row.capacity).unit,
                 .sector_bit = 0x40, .complement_bit = 0x4000};
  row.status_writable = 0x43FC;
  row.status_registers = 2;
  row.read_register2 = 0x35;
  return row;
}

}  // namespace

std::vector<FlashPartDatasheet> XmcParts() {
  // Winbond-style BP2-0 with TB in bit 5 unless a row says otherwise (XM25QH128A with SEC in
  // bit 6); the QU-A/B, QH-B, RH parts have BP3-0 in bits 2-5.
  return {
      WithProtect(Part(kXmc, {"XMC XM25QU128B", 0x38, 16 * MiB}), Bp4(64 * KiB)),
      WithSecAndCmp(Part(kXmc, {"XMC XM25QU64C", 0x41, 8 * MiB})),
      Part(kXmc, {"XMC XM25QU128C", 0x41, 16 * MiB}),
      WithProtect(Part(kXmc, {"XMC XM25QU256C", 0x41, 32 * MiB}), Bp4(64 * KiB, 0x40)),
      Part(kXmc, {"XMC XM25QU80B", 0x50, 1 * MiB}),
      WithProtect(Part(kXmc, {"XMC XM25QU64A", 0x50, 8 * MiB}), Bp4(64 * KiB)),
      Part(kXmc, {"XMC XM25QH32C", 0x40, 4 * MiB}),
      Part(kXmc, {"XMC XM25QH64C", 0x40, 8 * MiB}),
      Part(kXmc, {"XMC XM25QH128C", 0x40, 16 * MiB}),
      WithProtect(Part(kBank, {"XMC XM25QH256B", 0x60, 32 * MiB}), Bp4(64 * KiB)),
      WithProtect(Part(kXmc, {"XMC XM25RH64C", 0x43, 8 * MiB}), Bp4(64 * KiB)),
      Part(kXmc, {"XMC XM25RU64C", 0x44, 8 * MiB}),
      Part(kXmc, {"XMC XM25QH64A", 0x70, 8 * MiB}),
      WithProtect(Part(kXmc, {"XMC XM25QH128A", 0x70, 16 * MiB}), {.bits = 0x1C, .bottom_bit = 0x20, .unit = 256 * KiB, .sector_bit = 0x40}),
      WithProtect(Part(kBank, {"XMC XM25QH256A", 0x70, 32 * MiB}), Bp4(64 * KiB)),
  };
}

}  // namespace lvdsdxe::sim::catalog
