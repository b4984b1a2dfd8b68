// The trace locations a run left in the CMOS trace area, in the order it wrote them: the
// extended bank is replayed from its state before the run, and every write of the line's low
// byte (the last byte a location record writes) completes one location.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/cmos/CmosRtc.h"

namespace lvdsdxe::sim {

struct TraceLocation {
  std::string file;
  uint16_t line;
  bool operator==(const TraceLocation&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TraceLocation& l) { return out << l.file << ' ' << l.line; }
};

std::vector<TraceLocation> TraceLocationsWritten(std::array<uint8_t, CmosRtc::kExtendedSize> bank,
                                                 const std::vector<CmosAccess>& log);

}  // namespace lvdsdxe::sim
