// The ordered record of every command that reached the flash part, whichever path carried it.
#pragma once

#include <cstdint>
#include <vector>

namespace lvdsdxe::sim {

enum class SpiPath : uint8_t { kController, kPspMailbox };

struct SpiCommand {
  uint64_t time_ns;  // virtual time at which the part took the command
  SpiPath path;
  uint8_t opcode;
  std::vector<uint8_t> sent;      // the bytes after the opcode: address, then data
  std::vector<uint8_t> received;  // the bytes clocked in after the sent ones
  bool busy = false;              // the part was still busy with a write when it took the command
};

using SpiCommandLog = std::vector<SpiCommand>;

}  // namespace lvdsdxe::sim
