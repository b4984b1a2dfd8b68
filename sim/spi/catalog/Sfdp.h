// SFDP areas (JEDEC JESD216, A, B), as 0x5A reads them: the header, one parameter header and
// the basic flash parameter table, made from a catalogue row and the revision its datasheet
// gives. Layout after JESD216 as the SST26VF032B datasheet (DS20005218E, Table 11-1) prints it:
// "SFDP", minor and major revision, parameter headers from 08h (table id, revision, length in
// words, 3-byte pointer, id high byte FFh).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim::catalog {

struct SfdpRevision {
  uint8_t minor = 0;  // 0 JESD216 (9 table words), 5 JESD216A, 6 JESD216B (16 words)
  bool fast_read_444 = false;  // basic table word 5 bit 4: the part reads 4-4-4
  // Where the basic table starts: its parameter header's pointer is 3 bytes, little-endian, and
  // any DWORD-aligned address (JESD216); the bytes before it read as FFh.
  uint32_t table_offset = 0x30;
};

// The SFDP area of `row` (its erase commands, size and 4-byte mode as the table states them).
std::vector<uint8_t> SfdpArea(const FlashPartDatasheet& row, SfdpRevision revision);

// The row with that SFDP area.
FlashPartDatasheet WithSfdp(FlashPartDatasheet row, SfdpRevision revision);

}  // namespace lvdsdxe::sim::catalog
