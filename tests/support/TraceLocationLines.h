// The trace locations a boot left in the CMOS trace area (the simulator's replay of the bank),
// and the lines of one source file among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/cmos/TraceLocations.h"

namespace lvdsdxe::test {

using TraceLocationEntry = sim::TraceLocation;

inline std::vector<TraceLocationEntry> TraceLocations(std::array<uint8_t, sim::CmosRtc::kExtendedSize> bank,
                                                      const std::vector<sim::CmosAccess>& log) {
  return sim::TraceLocationsWritten(bank, log);
}

// Only the locations of one source file.
inline std::vector<uint16_t> LinesOf(const std::vector<TraceLocationEntry>& locations, const std::string& file) {
  std::vector<uint16_t> lines;
  for (const TraceLocationEntry& e : locations) {
    if (e.file == file) lines.push_back(e.line);
  }
  return lines;
}

}  // namespace lvdsdxe::test
