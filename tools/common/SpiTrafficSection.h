// The SPI efficiency figures of a report: what an operation put on the bus (commands by opcode,
// bytes, simulated time) and, where it is known, the least the operation needs.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "sim/Board.h"
#include "sim/spi/SpiTraffic.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {

// The least an erase of `size` bytes, or a program of `data`, at `address` (a processor address
// when `translate`, else a flash offset) needs on the board's part as it holds its contents now;
// nullopt for an address the part lacks.
std::optional<sim::SpiTraffic> LeastEraseTraffic(sim::Board& board, uint64_t address, uint64_t size, bool translate);
std::optional<sim::SpiTraffic> LeastProgramTraffic(sim::Board& board, uint64_t address, bool translate,
                                                   std::span<const uint8_t> data);

// What `used` counted over `time_ns` of simulated time, beside the least when it is known.
// JSON {"commands", "bus_bytes", "simulated_us", "by_opcode": {"0x05": count, ...},
// "minimum": {"commands", "bus_bytes", "simulated_us"} or null}.
ReportSection SpiTrafficSection(const sim::SpiCommandCounts& used, uint64_t time_ns,
                                const std::optional<sim::SpiTraffic>& least);

}  // namespace lvdsdxe::tool
