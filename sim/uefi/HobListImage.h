// HOB lists for the configuration table: built from a description (the hand-off information
// HOB first, then the described HOBs, then the end HOB) or taken as raw bytes, for malformed
// lists. Zero bytes follow every list, further than any HobLength can reach from inside it, so
// that a walk which runs past the end meets a zero header in memory the list owns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

// A HOB by its type and the bytes behind its 8-byte header; the builder pads it to a multiple
// of 8 bytes and sets HobLength.
struct HobDescription {
  uint16_t type;
  std::vector<uint8_t> body;
};

HobDescription GuidHob(const EFI_GUID& name, std::vector<uint8_t> data);

// The HOBs between the hand-off information HOB and the end HOB, in list order.
struct HobListDescription {
  std::vector<HobDescription> hobs;
};

class HobListImage {
 public:
  static HobListImage Build(const HobListDescription& description);
  static HobListImage FromBytes(std::span<const uint8_t> bytes);

  // Holds these bytes instead, with their run-off, in this image's memory when it is large
  // enough (the rest of it poisoned for AddressSanitizer, so that what a walk may reach ends
  // where a fresh image's would), else in new memory.
  void Refill(std::span<const uint8_t> bytes);
  // Holds the list built from `description` instead, as Refill does.
  void Rebuild(const HobListDescription& description);

  VOID* first() { return storage_.get(); }
  // The list's own bytes, without the zero run-off behind it.
  std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(storage_.get()), size_}; }
  // Every byte a walk of the list may reach.
  std::span<const uint8_t> bytes_with_run_off() const {
    return {reinterpret_cast<const uint8_t*>(storage_.get()), words_ * sizeof(uint64_t)};
  }

 private:
  explicit HobListImage(size_t size);
  // The bytes of the list built from `description`; throws for a HOB longer than HobLength holds.
  static size_t SizeOf(const HobListDescription& description);
  // Writes the list built from `description` over zeroed storage of SizeOf(description) bytes.
  void Write(const HobListDescription& description);
  // Takes `size` bytes and their run-off, all zero, in this image's memory; false when it is
  // too small.
  bool Reuse(size_t size);

  size_t words_;
  size_t capacity_words_;
  std::unique_ptr<uint64_t[]> storage_;  // 8-byte aligned, as HOBs are
  size_t size_;
};

}  // namespace lvdsdxe::sim
