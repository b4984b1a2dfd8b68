// Argument lists for formats that come from fuzz input. The print engine takes one 64-bit slot
// per '*' and per conversion that takes an argument; a text conversion dereferences its slot, so
// each slot must hold what its conversion expects. SlotsOf reads that off the format (the
// grammar's modifiers and conversion characters, nothing more), and FormatArguments fills the
// slots: numbers from the input, pointers to the input's texts or NULL. The slots and every text
// end at a guard page, so a read of one slot too many or one character past a text faults.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tests/support/GuardedMemory.h"
#include "platform/Uefi.h"

namespace lvdsdxe::test {

enum class SlotKind : uint8_t { kNumber, kText8, kText16, kGuid, kTime };

// The slots a NUL-terminated format consumes, in order (characters as their 16-bit values).
std::vector<SlotKind> SlotsOf(std::span<const uint16_t> format);

class FormatArguments {
 public:
  static constexpr size_t kMaxTexts = 4;
  static constexpr size_t kMaxTextBytes = 4096;
  static constexpr size_t kMaxSlots = 8192;

  FormatArguments();

  // The input's texts (at most kMaxTexts, each cut to kMaxTextBytes), each placed 8-bit with a
  // NUL, 16-bit (byte pairs) with a 16-bit NUL, and as a 16-byte GUID or time record.
  void SetTexts(std::span<const std::span<const uint8_t>> texts);

  // Slots for `kinds`: a number takes values[i % size]; a pointer slot with value v is NULL
  // when v % 8 is 7 (or there are no texts), else text (v / 8) % count of its kind.
  VA_LIST Build(std::span<const SlotKind> kinds, std::span<const uint64_t> values);

 private:
  struct Text {
    GuardedRegion narrow{kMaxTextBytes + 1};
    GuardedRegion wide{kMaxTextBytes + 2};
    GuardedRegion record{16};
    const void* pointers[3] = {};  // kText8, kText16, kGuid and kTime
  };
  const void* Pointer(SlotKind kind, uint64_t value) const;

  std::array<std::unique_ptr<Text>, kMaxTexts> texts_;
  size_t text_count_ = 0;
  GuardedRegion slots_{kMaxSlots * sizeof(uint64_t)};
};

}  // namespace lvdsdxe::test
