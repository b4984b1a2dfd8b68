/*
 * Rebuilds file and line pairs by applying logged extended-bank writes to a private copy of the
 * bank, reading slot 0 whenever its last byte arrives.
 */
#include "sim/cmos/TraceLocations.h"

#include "sim/cmos/TraceAreaMap.h"

namespace lvdsdxe::sim {

std::vector<TraceLocation> TraceLocationsWritten(std::array<uint8_t, CmosRtc::kExtendedSize> bank,
                                                 const std::vector<CmosAccess>& log) {
  using namespace trace_area;
  std::vector<TraceLocation> locations;
  for (const CmosAccess& access : log) {
    if (access.bank != CmosBank::kExtended || !access.write) continue;
    // Stored before the test below, so the completed record includes this byte.
    bank[access.index] = access.value;
    if (access.index != Index(0, kLineLowColumn)) continue;
    std::string file;
    for (size_t i = 0; i < kFileNameLength && bank[Index(0, kFileNameColumn + i)] != 0; ++i) {
      file += static_cast<char>(bank[Index(0, kFileNameColumn + i)]);
    }
    const auto line = static_cast<uint16_t>(bank[Index(0, kLineHighColumn)] << 8 | bank[Index(0, kLineLowColumn)]);
    locations.push_back({file, line});
  }
  return locations;
}

}  // namespace lvdsdxe::sim
