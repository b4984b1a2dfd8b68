/*
 * Measures what an operation cost on the SPI bus and computes the least it could have cost. The
 * meter subtracts a starting snapshot from the part's counters and the machine's clock. The two
 * minimum functions touch no part: they cut the range into pieces, skip those that are all 0xFF
 * and add up three commands for each of the others.
 */
#include "sim/spi/SpiTraffic.h"

#include <algorithm>

#include "sim/Machine.h"
#include "sim/spi/SpiNorAddressing.h"
#include "sim/spi/SpiNorErase.h"
#include "sim/spi/SpiNorPart.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t kProgramPiece = 64;

// Adds one command of `bytes` on the bus (the opcode included) that keeps the bus for
// `duration_ns` at least, as the controller clocks it.
void AddCommand(SpiTraffic& traffic, const FchSpiControllerConfig& bus, uint64_t bytes, uint64_t duration_ns = 0) {
  ++traffic.commands;
  traffic.bus_bytes += bytes;
  // The longer time counts, not the sum: at 100 ns overhead and 20 ns a byte, 5 bytes clock in 200
  // ns, but with a busy time of 1 ms the command takes 1 ms.
  traffic.time_ns += std::max(bus.command_overhead_ns + bytes * bus.byte_ns, duration_ns);
}

// Write enable, the command with its address (and data), then one status read. The part is
// busy from the moment it takes the command, as the simulated part is.
void AddWrite(SpiTraffic& traffic, const FchSpiControllerConfig& bus, unsigned address_bytes, uint64_t data_bytes,
              uint64_t busy_ns) {
  // A 64-byte program with a 3-byte address adds 1 + 68 + 2 = 71 bus bytes in three commands.
  AddCommand(traffic, bus, 1);
  AddCommand(traffic, bus, 1 + address_bytes + data_bytes, busy_ns);
  AddCommand(traffic, bus, 2);
}

bool Erased(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// Keeps references to the part and the clock, so both must outlive the meter; each Read counts
// from this same start.
SpiTrafficMeter::SpiTrafficMeter(const SpiNorPart& part, const Machine& clock)
    : part_(part), clock_(clock), first_(part.counts()), started_ns_(clock.now_ns()) {}

SpiTraffic SpiTrafficMeter::Read() const {
  const SpiCommandCounts& now = part_.counts();
  return {now.commands - first_.commands, now.bus_bytes - first_.bus_bytes, clock_.now_ns() - started_ns_};
}

SpiTraffic MinimumEraseTraffic(const FlashPartDatasheet& part, const FchSpiControllerConfig& bus,
                               std::span<const uint8_t> contents, uint32_t offset, uint32_t size) {
  const SpiNorEraseChoice erases(part);
  SpiTraffic traffic;
  if (erases.sizes().empty()) return traffic;
  const uint32_t die = part.capacity;
  // Summed in 64 bits, so a range that ends at 4 GiB does not wrap to 0.
  const uint64_t end = uint64_t{offset} + size;
  for (uint64_t at = offset; at < end;) {
    // Erases are chosen by offset within a die, while `at` and `contents` count from the start of
    // the flash; `contents` must therefore reach `end`.
    const uint64_t base = at / die * die;
    const SpiNorEraseSize& erase = erases.Choose(static_cast<uint32_t>(at - base),
                                                 [&](uint32_t from, uint32_t length) { return base + from + length <= end; });
    // Cut to the range's end, in case the chosen erase is larger than what is left.
    const uint64_t length = std::min<uint64_t>(erase.size, end - at);
    if (!Erased(contents.subspan(at, length))) {
      AddWrite(traffic, bus, erase.whole_die ? 0 : LeastAddressBytes(at - base + length), 0, erase.typical_ns);
    }
    at += length;
  }
  return traffic;
}

SpiTraffic MinimumProgramTraffic(const FlashPartDatasheet& part, const FchSpiControllerConfig& bus,
                                 std::span<const uint8_t> data, uint32_t offset) {
  // At least 1, since the page size is a divisor below.
  const uint32_t page = std::max<uint32_t>(part.page_size, 1);
  SpiTraffic traffic;
  for (uint32_t done = 0; done < data.size();) {
    const uint32_t at = offset + done;
    // With 256-byte pages, 100 bytes at 0xF0 go as 16 up to the page end, then 64, then 20.
    const uint32_t piece = std::min({kProgramPiece, page - at % page, static_cast<uint32_t>(data.size() - done)});
    if (!Erased(data.subspan(done, piece))) {
      AddWrite(traffic, bus, LeastAddressBytes(at % part.capacity + piece), piece, part.program_ns);
    }
    done += piece;
  }
  return traffic;
}

}  // namespace lvdsdxe::sim
