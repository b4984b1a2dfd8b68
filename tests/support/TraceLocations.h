// The trace locations a boot left in the CMOS trace area, in the order it wrote them: the
// extended bank is replayed from its state before the boot, and every write of the line's low
// byte (the last byte of a location record) completes one location.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "debug/TraceArea.h"
#include "sim/cmos/CmosRtc.h"

namespace lvdsdxe::test {

struct TraceLocationEntry {
  std::string file;
  uint16_t line;
  bool operator==(const TraceLocationEntry&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TraceLocationEntry& e) {
    return out << e.file << ' ' << e.line;
  }
};

inline std::vector<TraceLocationEntry> TraceLocations(std::array<uint8_t, sim::CmosRtc::kExtendedSize> bank,
                                                      const std::vector<sim::CmosAccess>& log) {
  std::vector<TraceLocationEntry> locations;
  for (const sim::CmosAccess& access : log) {
    if (access.bank != sim::CmosBank::kExtended || !access.write) continue;
    bank[access.index] = access.value;
    if (access.index != TraceRecordIndex(0, kLineLowColumn)) continue;
    std::string file;
    for (size_t i = 0; i < kFileNameLength && bank[TraceRecordIndex(0, kFileNameColumn + i)] != 0; ++i) {
      file += static_cast<char>(bank[TraceRecordIndex(0, kFileNameColumn + i)]);
    }
    const auto line = static_cast<uint16_t>(bank[TraceRecordIndex(0, kLineHighColumn)] << 8 |
                                            bank[TraceRecordIndex(0, kLineLowColumn)]);
    locations.push_back({file, line});
  }
  return locations;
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
