// The SPI efficiency figures of a report: what an operation put on the bus (commands, bytes,
// simulated time) and, where it is known, the least the operation needs.
#pragma once

#include <optional>
#include <string>

#include "sim/spi/SpiTraffic.h"
#include "tools/Report.h"

namespace lvdsdxe::tool {

// JSON {"commands", "bus_bytes", "simulated_us", "minimum": {the same} or null}.
ReportSection SpiTrafficSection(const sim::SpiTraffic& used, const std::optional<sim::SpiTraffic>& least);

}  // namespace lvdsdxe::tool
