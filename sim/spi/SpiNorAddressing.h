// How a host addresses a SPI NOR part: three address bytes reach 16 MiB (the segment the
// extended address register names, where the part has one); beyond, a part takes its 4-byte
// opcodes (0x13, 0x12, 0x21, 0xDC), or 4-byte mode, or a write of the extended address
// register. Stacked dies are chosen by die select (0xC2), each die addressed from 0.
#pragma once

#include <cstdint>

namespace lvdsdxe::sim {

inline constexpr uint32_t kThreeByteReach = 1u << 24;

// What the host knows of the part's addressing state: where a session starts from and what it
// leaves behind. A part at power-up is in 3-byte mode on die 0 with the register at 0.
struct SpiNorAddressState {
  uint8_t die = 0;
  bool four_byte_mode = false;
  uint8_t extended_address = 0;
  bool operator==(const SpiNorAddressState&) const = default;
};

// The address bytes the least traffic counts for a command ending at die offset `end`: three
// within the reach of 3-byte mode, four beyond it.
inline unsigned LeastAddressBytes(uint64_t end) { return end > kThreeByteReach ? 4 : 3; }

}  // namespace lvdsdxe::sim
