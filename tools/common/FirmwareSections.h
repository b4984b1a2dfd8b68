// Report sections that show what the loaded firmware image holds after its start-up, shared by
// the boot and the flash reports: the identified flash part and the flash windows.
#pragma once

#include "sim/Board.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {

// `flash`: name (null when no part was identified), jedec_id, capacity, page and sector size,
// addressing mode and the command set by member name.
ReportSection FlashPartSection(sim::Board& board);
// `windows`: the ROM2 window and whether ROM3 is enabled, as the library found them.
ReportSection WindowsSection(sim::Board& board);

std::string HexString(std::span<const uint8_t> bytes);
// Virtual nanoseconds as microseconds, to the nanosecond.
double Microseconds(uint64_t ns);

}  // namespace lvdsdxe::tool
