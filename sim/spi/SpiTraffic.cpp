#include "sim/spi/SpiTraffic.h"

#include <algorithm>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t kSector = 0x1000;
constexpr uint32_t kBlock = 0x10000;
constexpr uint32_t kProgramPiece = 64;
constexpr uint32_t kThreeByteLimit = 0x1000000;

// Adds one command of `bytes` on the bus (the opcode included) that keeps the bus for
// `duration_ns` at least, as the controller clocks it.
void AddCommand(SpiTraffic& traffic, const FchSpiControllerConfig& bus, uint64_t bytes, uint64_t duration_ns = 0) {
  ++traffic.commands;
  traffic.bus_bytes += bytes;
  traffic.time_ns += std::max(bus.command_overhead_ns + bytes * bus.byte_ns, duration_ns);
}

// Write enable, the command with its address (and data), then one status read. The part is
// busy from the moment it takes the command, as the simulated part is.
void AddWrite(SpiTraffic& traffic, const FchSpiControllerConfig& bus, uint32_t end, uint64_t data_bytes,
              uint64_t busy_ns) {
  const unsigned address_bytes = end > kThreeByteLimit ? 4 : 3;
  AddCommand(traffic, bus, 1);
  AddCommand(traffic, bus, 1 + address_bytes + data_bytes, busy_ns);
  AddCommand(traffic, bus, 2);
}

bool Erased(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

const EraseCommand* EraseOfSize(const FlashPartDatasheet& part, uint32_t size) {
  for (const EraseCommand& erase : part.erase) {
    if (erase.size == size && erase.addressing == EraseAddressing::kCurrentMode) return &erase;
  }
  return nullptr;
}

}  // namespace

SpiTrafficMeter::SpiTrafficMeter(const SpiNorPart& part, const Machine& clock)
    : part_(part), clock_(clock), first_(part.counts()), started_ns_(clock.now_ns()) {}

SpiTraffic SpiTrafficMeter::Read() const {
  const SpiCommandCounts& now = part_.counts();
  return {now.commands - first_.commands, now.bus_bytes - first_.bus_bytes, clock_.now_ns() - started_ns_};
}

SpiTraffic MinimumEraseTraffic(const FlashPartDatasheet& part, const FchSpiControllerConfig& bus,
                               std::span<const uint8_t> contents, uint32_t offset, uint32_t size) {
  const EraseCommand* sector = EraseOfSize(part, kSector);
  const EraseCommand* block = EraseOfSize(part, kBlock);
  SpiTraffic traffic;
  for (uint32_t done = 0; done < size;) {
    const uint32_t at = offset + done;
    const bool whole_block = block != nullptr && at % kBlock == 0 && size - done >= kBlock;
    const EraseCommand* erase = whole_block ? block : sector;
    const uint32_t unit = whole_block ? kBlock : kSector;
    if (!Erased(contents.subspan(at, unit))) AddWrite(traffic, bus, at + unit, 0, erase != nullptr ? erase->time_ns : 0);
    done += unit;
  }
  return traffic;
}

SpiTraffic MinimumProgramTraffic(const FlashPartDatasheet& part, const FchSpiControllerConfig& bus,
                                 std::span<const uint8_t> data, uint32_t offset) {
  const uint32_t page = std::max<uint32_t>(part.page_size, 1);
  SpiTraffic traffic;
  for (uint32_t done = 0; done < data.size();) {
    const uint32_t at = offset + done;
    const uint32_t piece = std::min({kProgramPiece, page - at % page, static_cast<uint32_t>(data.size() - done)});
    if (!Erased(data.subspan(done, piece))) AddWrite(traffic, bus, at + piece, piece, part.program_ns);
    done += piece;
  }
  return traffic;
}

}  // namespace lvdsdxe::sim
