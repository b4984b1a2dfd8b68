#include "sim/spi/WriteTiming.h"

#include <algorithm>

namespace lvdsdxe::sim {

uint64_t WriteDurations::Next(uint64_t typical_ns, uint64_t max_ns) {
  const uint64_t maximum = std::max(typical_ns, max_ns);
  switch (timing_.times) {
    case WriteTimes::kTypical:
      return typical_ns;
    case WriteTimes::kMaximum:
      return maximum;
    case WriteTimes::kSpread: {
      // Uniform over [typical, maximum]; the modulo bias is negligible at datasheet spans.
      const uint64_t span = maximum - typical_ns;
      return typical_ns + (span == UINT64_MAX ? random_() : random_() % (span + 1));
    }
  }
  return typical_ns;
}

}  // namespace lvdsdxe::sim
