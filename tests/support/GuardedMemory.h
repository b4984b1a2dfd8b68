// Memory that ends where an inaccessible page begins, so that the first byte read or written
// past its end faults at once, in every build, sanitizer or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lvdsdxe::test {

class GuardedRegion {
 public:
  // Room for up to `capacity` bytes before the guard page.
  explicit GuardedRegion(size_t capacity);
  ~GuardedRegion();
  GuardedRegion(const GuardedRegion&) = delete;
  GuardedRegion& operator=(const GuardedRegion&) = delete;

  // The last `size` bytes before the guard page (size at most the capacity).
  uint8_t* Tail(size_t size);
  // A copy of `bytes` that ends at the guard page.
  uint8_t* Place(std::span<const uint8_t> bytes);
  size_t capacity() const { return capacity_; }

 private:
  uint8_t* mapping_ = nullptr;
  size_t mapped_ = 0;
  size_t capacity_ = 0;
};

}  // namespace lvdsdxe::test
