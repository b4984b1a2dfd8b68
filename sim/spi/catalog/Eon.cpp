// EON parts, after their datasheets. 0x9F answers 1C, the memory type and log2 of the size;
// 0x90 answers 1C and log2 of the size - 1.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// BP3-0 in bits 2-5 on the Q, QH, S and SX (value 1: 1/64 of the part, 64 KiB at least; 64 KiB
// above 16 MiB); BP2-0 with TB on the F, P and T. Uncertain: flashrom's EON table reads the
// EN25QH's bit 5 as top/bottom though it is named BP3, and no layout of the EN25Q was found; bit
// 5 protects here, so a driver that leaves it set shows.
BlockProtect EonProtect(uint32_t capacity) {
  return Bp4(capacity > 16 * MiB ? 64 * KiB : Bp3Sixtyfourth(capacity).unit);
}

// EN25Q/QH/S/SX: times of the EN25QH128A datasheet (tPP 0.5/3 ms, tSE 40/300 ms, tBE32
// 150/1000 ms, tBE 200/2000 ms, tCE 50/150 s at 16 MiB, tW 10/15 ms); family figures for the
// other sizes.
constexpr Series kQ = {
    .manufacturer = 0x1C,
    .sector = {40 * ms, 300 * ms},
    .block32 = {150 * ms, 1000 * ms},
    .block64 = {200 * ms, 2000 * ms},
    .chip_per_mib = {3125 * ms, 9375 * ms},
    .program = {500 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
    .protect = EonProtect,
};
// EN25F/T: no 32 KiB block erase, 0x52 erases the same 64 KiB block as 0xD8; times of the
// EN25F80 datasheet (tPP 1.5/5 ms, tSE 90/300 ms, tBE 500/2000 ms, tCE 10/20 s per MiB, tW
// 10/15 ms).
constexpr Series kF = {
    .manufacturer = 0x1C,
    .sector = {90 * ms, 300 * ms},
    .block32 = {500 * ms, 2000 * ms},
    .block52_size = 64 * KiB,
    .block64 = {500 * ms, 2000 * ms},
    .chip_per_mib = {10 * s, 20 * s},
    .program = {1500 * us, 5 * ms},
    .status_write = {10 * ms, 15 * ms},
};
// EN25P: 64 KiB sectors only (EN25P64 datasheet: tPP 1.5/5 ms, tSE 0.5/2 s, tCE per MiB 8/20 s).
constexpr Series kP = {
    .manufacturer = 0x1C,
    .block64 = {500 * ms, 2000 * ms},
    .chip_per_mib = {8 * s, 20 * s},
    .program = {1500 * us, 5 * ms},
    .status_write = {10 * ms, 15 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> EonParts() {
  std::vector<FlashPartDatasheet> rows = Parts(kQ, {
      {"EON EN25Q80A", 0x30, 1 * MiB},
      {"EON EN25Q16A", 0x30, 2 * MiB},
      {"EON EN25Q32B", 0x30, 4 * MiB},
      {"EON EN25Q64", 0x30, 8 * MiB},
      {"EON EN25Q128", 0x30, 16 * MiB},
      {"EON EN25S16", 0x38, 2 * MiB},
      {"EON EN25S32", 0x38, 4 * MiB},
      {"EON EN25S64", 0x38, 8 * MiB},
      {"EON EN25QH16", 0x70, 2 * MiB},
      {"EON EN25QH32B", 0x70, 4 * MiB},
      {"EON EN25QH64A", 0x70, 8 * MiB},
      {"EON EN25QH128A", 0x70, 16 * MiB},
      {"EON EN25QH256A", 0x70, 32 * MiB},
      {"EON EN25SX64", 0x78, 8 * MiB},
      // EN25QX: an id type the identification tables lack.
      {"EON EN25QX64A", 0x71, 8 * MiB},
  });
  Append(rows, Parts(kF, {
      {"EON EN25F40", 0x31, 512 * KiB},
      {"EON EN25F80", 0x31, 1 * MiB},
      {"EON EN25F16", 0x31, 2 * MiB},
      {"EON EN25F32", 0x31, 4 * MiB},
      // EN25T: an id type the identification tables lack.
      {"EON EN25T80", 0x51, 1 * MiB},
  }));
  Append(rows, Parts(kP, {
      {"EON EN25P16", 0x20, 2 * MiB},
      {"EON EN25P32", 0x20, 4 * MiB},
      {"EON EN25P64", 0x20, 8 * MiB},
  }));
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
