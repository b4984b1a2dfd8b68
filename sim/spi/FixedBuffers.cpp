/*
 * Recycles byte buffers by their shared_ptr use counts: a count of 1 means only the pool's own
 * reference is left.
 */
#include "sim/spi/FixedBuffers.h"

#include <algorithm>

namespace lvdsdxe::sim {

std::shared_ptr<uint8_t[]> FixedBuffers::Take(size_t size) {
  const auto free = std::ranges::find_if(
      buffers_, [&](const Buffer& buffer) { return buffer.bytes.use_count() == 1 && buffer.size >= size; });
  if (free != buffers_.end()) return free->bytes;
  if (buffers_.size() == kKept) buffers_.erase(buffers_.begin());
  // The new bytes are uninitialised, so the caller must fill them before reading.
  buffers_.push_back({std::make_shared_for_overwrite<uint8_t[]>(size), size});
  return buffers_.back().bytes;
}

}  // namespace lvdsdxe::sim
