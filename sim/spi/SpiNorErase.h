// The erases a host uses on a part, from its datasheet row: one entry per erase size, with the
// opcode that takes the current mode's address and the one that always takes four bytes, and
// the erase of a whole die. The flash service erases one unit (the smallest) at a time; the
// programmer takes the largest erase that an aligned run of units to erase fills.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim {

struct SpiNorEraseSize {
  uint32_t size = 0;         // bytes; the die's capacity for a whole-die erase
  uint8_t opcode = 0;        // takes the current mode's address (0: the part has none of this size)
  uint8_t opcode4 = 0;       // takes four address bytes in either mode (0: none)
  bool whole_die = false;    // no address: erases the selected die (0x60, 0xC7)
  uint64_t typical_ns = 0;
  uint64_t max_ns = 0;
};

class SpiNorEraseChoice {
 public:
  explicit SpiNorEraseChoice(const FlashPartDatasheet& part);

  // Largest first; a whole-die erase before an addressed one of the same size.
  std::span<const SpiNorEraseSize> sizes() const { return sizes_; }
  // The smallest addressed erase, which ranges to erase are made of; nullptr when the part
  // erases only whole dies.
  const SpiNorEraseSize* unit() const { return unit_ < sizes_.size() ? &sizes_[unit_] : nullptr; }
  // The largest erase that starts at die offset `at` (a unit boundary), aligned to its size,
  // all of whose bytes `wanted(at, size)` says are to be erased; the unit when none larger is
  // (the whole-die erase on a part that has no other). `sizes()` must not be empty.
  const SpiNorEraseSize& Choose(uint32_t at, const std::function<bool(uint32_t at, uint32_t size)>& wanted) const;

 private:
  std::vector<SpiNorEraseSize> sizes_;
  size_t unit_ = SIZE_MAX;
};

}  // namespace lvdsdxe::sim
