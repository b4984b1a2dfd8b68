#include "sim/spi/SpiNorErase.h"

#include <algorithm>
#include <cstdint>

#include "sim/spi/SpiNorAddressing.h"

namespace lvdsdxe::sim {

SpiNorEraseChoice::SpiNorEraseChoice(const FlashPartDatasheet& part) {
  // A part that reaches its upper dies' bytes through 4-byte opcodes erases there only with
  // the sizes that have one, so no erase needs a switch to 4-byte mode.
  const bool four_byte_opcodes_only = part.capacity > kThreeByteReach && part.four_byte_read_program;
  for (const EraseCommand& erase : part.erase) {
    const bool whole_die = erase.addressing == EraseAddressing::kNone;
    const uint32_t size = whole_die ? part.capacity : erase.size;
    // An erase of the parameter sectors alone reaches too little of the part to erase by.
    if (size == 0 || size > part.capacity || erase.reach != 0) continue;
    auto entry = std::ranges::find_if(sizes_, [&](const SpiNorEraseSize& e) { return e.size == size && e.whole_die == whole_die; });
    if (entry == sizes_.end()) {
      entry = sizes_.insert(sizes_.end(), {.size = size, .whole_die = whole_die, .typical_ns = erase.time_ns,
                                           .max_ns = erase.max_ns});
    }
    uint8_t& opcode = erase.addressing == EraseAddressing::kFourByte ? entry->opcode4 : entry->opcode;
    if (opcode == 0) opcode = erase.opcode;
  }
  if (four_byte_opcodes_only) {
    std::erase_if(sizes_, [](const SpiNorEraseSize& e) { return !e.whole_die && e.opcode4 == 0; });
  }
  std::ranges::stable_sort(sizes_, [](const SpiNorEraseSize& a, const SpiNorEraseSize& b) {
    return a.size != b.size ? a.size > b.size : a.whole_die && !b.whole_die;
  });
  for (size_t i = 0; i < sizes_.size(); ++i) {
    if (!sizes_[i].whole_die) unit_ = i;
  }
}

const SpiNorEraseSize& SpiNorEraseChoice::Choose(uint32_t at, const std::function<bool(uint32_t, uint32_t)>& wanted) const {
  const SpiNorEraseSize& unit = unit_ < sizes_.size() ? sizes_[unit_] : sizes_.back();
  for (const SpiNorEraseSize& erase : sizes_) {
    if (erase.size > unit.size && at % erase.size == 0 && wanted(at, erase.size)) return erase;
  }
  return unit;
}

}  // namespace lvdsdxe::sim
