/*
 * Maps whole pages followed by one inaccessible page and hands out the bytes just before it.
 * Successive Tail or Place calls share that end, so each Place overwrites the previous content.
 */
#include "tests/support/GuardedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace lvdsdxe::test {

GuardedRegion::GuardedRegion(size_t capacity) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Protection works on whole pages, so the capacity is rounded up: with 4096-byte pages, 4097
  // becomes 8192.
  capacity_ = (capacity + page - 1) / page * page;
  mapped_ = capacity_ + page;
  void* mapping = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  mapping_ = static_cast<uint8_t*>(mapping);
  if (mprotect(mapping_ + capacity_, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
}

GuardedRegion::~GuardedRegion() { munmap(mapping_, mapped_); }

uint8_t* GuardedRegion::Tail(size_t size) {
  if (size > capacity_) throw std::length_error("guarded region too small");
  return mapping_ + capacity_ - size;
}

uint8_t* GuardedRegion::Place(std::span<const uint8_t> bytes) {
  uint8_t* tail = Tail(bytes.size());
  if (!bytes.empty()) std::memcpy(tail, bytes.data(), bytes.size());
  return tail;
}

}  // namespace lvdsdxe::test
