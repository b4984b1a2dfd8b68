// AMIC parts, after their datasheets. The A25L and A25LQ answer 0x9F with 37, the memory type
// and log2 of the size; the older A25L-P lead with the continuation code 0x7F and answer
// 7F 37 20 and then the capacity code, four bytes.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// Times of the A25L032 datasheet (tPP 1.5/3 ms, tSE 60/300 ms, tBE32 300/1000 ms, tBE
// 500/2000 ms, tCE 6/15 s per MiB, tW 10/15 ms); family figures for the other parts.
constexpr Series kAmic = {
    .manufacturer = 0x37,
    .sector = {60 * ms, 300 * ms},
    .block32 = {300 * ms, 1000 * ms},
    .block64 = {500 * ms, 2000 * ms},
    .chip_per_mib = {6 * s, 15 * s},
    .program = {1500 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};

// A25L-P: 7F 37 20 and the capacity code, 25 on the A25L16PT (flashrom's ids; uncertain, one
// source). No 4 KiB or 32 KiB erase: 0xD8 and the chip erase 0xC7, 0x60 too on the A25L16P.
// Boot blocks: one 64 KiB block at the top (T) or bottom (U) is erased by 0xD8 in pieces of
// 32, 16, 8, 4 and 4 KiB, the smallest at the very end (flashrom's AMIC chips; uncertain).
FlashPartDatasheet P(std::string name, uint32_t capacity, uint8_t code, EdgeBlocksAt boot) {
  FlashPartDatasheet row = Part(kAmic, {std::move(name), 0x20, capacity});
  row.jedec_id = {0x7F, 0x37, 0x20, code};
  std::erase_if(row.erase, [&](const EraseCommand& e) {
    return e.opcode == 0x20 || e.opcode == 0x52 || (e.opcode == 0x60 && capacity < 2 * MiB);
  });
  row.edge_blocks = {4 * KiB, 4 * KiB, 8 * KiB, 16 * KiB, 32 * KiB};
  row.edge_blocks_at = boot;
  return row;
}

}  // namespace

std::vector<FlashPartDatasheet> AmicParts() {
  std::vector<FlashPartDatasheet> rows = Parts(kAmic, {
      {"AMIC A25L040", 0x30, 512 * KiB},
      {"AMIC A25L080", 0x30, 1 * MiB},
      {"AMIC A25L016", 0x30, 2 * MiB},
      {"AMIC A25L032", 0x30, 4 * MiB},
      {"AMIC A25LQ16", 0x40, 2 * MiB},
      {"AMIC A25LQ32A", 0x40, 4 * MiB},
      {"AMIC A25LQ64", 0x40, 8 * MiB},
  });
  // A25L40PT and A25L40PU answer alike; the row is the bottom-boot one. Which end the A25L80P
  // boots from was not found: top here.
  rows.push_back(P("AMIC A25L40P", 512 * KiB, 0x13, EdgeBlocksAt::kBottom));
  rows.push_back(P("AMIC A25L80P", 1 * MiB, 0x14, EdgeBlocksAt::kTop));
  rows.push_back(P("AMIC A25L16PU", 2 * MiB, 0x15, EdgeBlocksAt::kBottom));
  rows.push_back(P("AMIC A25L16PT", 2 * MiB, 0x25, EdgeBlocksAt::kTop));
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
