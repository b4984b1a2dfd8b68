// How long a part's writes (program, erase, status write) take: the datasheet's typical time,
// its maximum, or a spread between the two drawn from a seeded generator, so that runs with
// the same seed and the same commands take the same times.
#pragma once

#include <cstdint>
#include <random>

namespace lvdsdxe::sim {

enum class WriteTimes : uint8_t { kTypical, kMaximum, kSpread };

struct WriteTiming {
  WriteTimes times = WriteTimes::kTypical;
  uint64_t seed = 0;  // for kSpread
};

class WriteDurations {
 public:
  explicit WriteDurations(WriteTiming timing) : timing_(timing), random_(timing.seed) {}

  // The duration of the next write. A maximum of 0 (not given), or one below the typical
  // time, stands for the typical time.
  uint64_t Next(uint64_t typical_ns, uint64_t max_ns);

 private:
  WriteTiming timing_;
  std::mt19937_64 random_;  // its sequence is fixed by the standard, so a seed means the same everywhere
};

}  // namespace lvdsdxe::sim
