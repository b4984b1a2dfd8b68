// What an operation put on the SPI bus, counted from the part's command counts and the machine's
// virtual clock, and the least that an erase or a program needs on the same part and bus, so a
// report can set the two side by side.
#pragma once

#include <cstdint>
#include <span>

#include "sim/spi/FchSpiController.h"
#include "sim/spi/FlashPartDatasheet.h"
#include "sim/spi/SpiCommandLog.h"

namespace lvdsdxe::sim {

class Machine;
class SpiNorPart;

struct SpiTraffic {
  uint64_t commands = 0;
  uint64_t bus_bytes = 0;  // opcodes, address and data bytes sent, and bytes clocked back
  uint64_t time_ns = 0;    // simulated time
};

// Counts one operation: made before it, read after it.
class SpiTrafficMeter {
 public:
  SpiTrafficMeter(const SpiNorPart& part, const Machine& clock);
  SpiTraffic Read() const;

 private:
  const SpiNorPart& part_;
  const Machine& clock_;
  SpiCommandCounts first_;
  uint64_t started_ns_;
};

// The least an erase of `size` bytes at flash offset `offset` needs, given the part's contents
// before it: per erase that the host layer chooses for the range (the largest aligned one that
// fits inside it), nothing where it reads erased already, otherwise a write enable, the erase
// command and one status read once the part is done, with the part's typical erase time.
SpiTraffic MinimumEraseTraffic(const FlashPartDatasheet& part, const FchSpiControllerConfig& bus,
                               std::span<const uint8_t> contents, uint32_t offset, uint32_t size);

// The least a program of `data` at flash offset `offset` needs on an erased range: nothing for
// a piece that is all 0xFF; otherwise per piece (at most 64 bytes, inside one page, as the
// controller's FIFO allows) a write enable, the program command and one status read once the
// part is done, with the part's typical program time.
SpiTraffic MinimumProgramTraffic(const FlashPartDatasheet& part, const FchSpiControllerConfig& bus,
                                 std::span<const uint8_t> data, uint32_t offset);

}  // namespace lvdsdxe::sim
