// What every fuzz target shares: the libFuzzer entry points, a check that stops the run with a
// message (libFuzzer and the replay program both report the input that tripped it), a
// little-endian reader over the input bytes, and the split of an input into separated parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <span>
#include <vector>

#include "tests/support/CheckOrAbort.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#define FUZZ_CHECK(...) CHECK_OR_ABORT(__VA_ARGS__)

namespace lvdsdxe::fuzz {

// Reads the input front to back; once it is used up every value reads as zero.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : rest_(data, size) {}

  template <class T>
  T Take() {
    uint8_t bytes[sizeof(T)] = {};
    const std::span<const uint8_t> taken = TakeBytes(sizeof(T));
    std::memcpy(bytes, taken.data(), taken.size());
    T value = 0;
    for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | bytes[i]);
    return value;
  }
  bool TakeBool() { return (Take<uint8_t>() & 1) != 0; }

  // Up to `count` bytes.
  std::span<const uint8_t> TakeBytes(size_t count) {
    const std::span<const uint8_t> taken = rest_.first(count < rest_.size() ? count : rest_.size());
    rest_ = rest_.subspan(taken.size());
    return taken;
  }
  std::span<const uint8_t> Rest() { return TakeBytes(rest_.size()); }
  bool empty() const { return rest_.empty(); }

 private:
  std::span<const uint8_t> rest_;
};

// The parts of the input between separator bytes (one part when there is no separator).
inline std::vector<std::span<const uint8_t>> SplitAt(std::span<const uint8_t> bytes,
                                                    uint8_t separator) {
  std::vector<std::span<const uint8_t>> parts;
  while (true) {
    const auto end = std::ranges::find(bytes, separator);
    parts.push_back(bytes.first(static_cast<size_t>(end - bytes.begin())));
    if (end == bytes.end()) return parts;
    bytes = bytes.subspan(parts.back().size() + 1);
  }
}

}  // namespace lvdsdxe::fuzz
