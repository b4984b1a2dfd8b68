// SST 26VF's block protection register (BPR): one write-lock bit per block of the part's edge-block
// layout, and a read-lock bit beside it for each 8 KiB block. The bit map, and the byte order the
// register travels in, are the same for the part that holds it and the host that reads it.
//
// From the SST26VF016B/032B/064B datasheets (Microchip DS20005262, DS20005218, DS20005119), each
// its Block-Protection Register table and instruction table; certainty: one source each. Of 064B
// (144 bits; 016B 48, 032B 80, the map alike with its size):
//   BPR[143:136]  the top four 8 KiB blocks, a (read-lock, write-lock) pair each, from the highest
//                 block down: 0x7FE000 is 143 (read) and 142 (write), 0x7F8000 137 and 136
//   BPR[135:128]  the bottom four 8 KiB blocks alike: 0x006000 is 135 and 134, 0x000000 129 and 128
//   BPR[127]      the top 32 KiB block (0x7F0000), BPR[126] the bottom one (0x008000)
//   BPR[125:0]    the 64 KiB blocks between: bit 0 is 0x010000, bit 125 0x7E0000
// A write-lock bit set: program and erase of that block are ignored (a chip erase while any block
// is). At power-up every write-lock bit is 1 and every read-lock bit 0 (032B: 5555 FFFF FFFF FFFF
// FFFF); the register is volatile. RBPR (0x72) sends it and WBPR (0x42, after write enable) takes
// it most significant byte first; the 26WF series is taken to have the 26VF's map for its size
// (uncertain: no 26WF datasheet table in the sources).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim {

// One block of the map and its bits (indices into the register, bit 0 the least significant).
struct BprBlock {
  uint32_t first = 0;
  uint32_t length = 0;
  unsigned write_lock = 0;
  std::optional<unsigned> read_lock;  // only the 8 KiB blocks have one
};

// Whether the edge blocks at both ends and 64 KiB blocks between fill the part exactly (a custom
// size below both ends' blocks does not).
bool BprFits(const FlashPartDatasheet& part);

// The part's blocks in address order; empty when the part has no block protection register.
// The part must fit the map.
std::vector<BprBlock> BprLayout(const FlashPartDatasheet& part);

// The block that holds `offset` (which lies inside the part): a binary search of the layout.
const BprBlock& BprBlockAt(std::span<const BprBlock> layout, uint32_t offset);

// The register's bytes, in the order the part sends and takes them: the highest byte first.
size_t BprBytes(std::span<const BprBlock> layout);
bool BprBit(std::span<const uint8_t> bytes, unsigned bit);
void SetBprBit(std::span<uint8_t> bytes, unsigned bit, bool value);

// Every write-lock bit 1, every read-lock bit 0.
std::vector<uint8_t> BprPowerUp(std::span<const BprBlock> layout);

}  // namespace lvdsdxe::sim
