// Buffers written once and then only read: the SPI log and the flash service's records hold
// views of one buffer (a read's answer, the bytes handed to a write) instead of copies of it.
// A buffer is handed out again only once nothing else holds it, so bytes seen through a view
// never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lvdsdxe::sim {

class FixedBuffers {
 public:
  // A buffer of at least `size` bytes that nothing else holds: one of these again, or a new one.
  std::shared_ptr<uint8_t[]> Take(size_t size);

 private:
  // The most buffers kept for reuse; past it the oldest is left to whoever still holds it.
  static constexpr size_t kKept = 8;

  struct Buffer {
    std::shared_ptr<uint8_t[]> bytes;
    size_t size;
  };
  std::vector<Buffer> buffers_;
};

}  // namespace lvdsdxe::sim
