/*
 * Answers configuration reads by splitting the window offset into bus, device, function and
 * register, then assembling the bytes stored for that function. The LPC bridge's bytes are built
 * separately and must be registered with Add before they can be read.
 */
#include "sim/pci/PciConfigSpace.h"

namespace lvdsdxe::sim {
namespace {

// Low byte first, as Read assembles them: 0x1022 is stored as 0x22, 0x10.
void Put16(PciConfig& config, uint16_t reg, uint16_t value) {
  config[reg] = static_cast<uint8_t>(value);
  config[reg + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

uint64_t PciAddress::EcamAddress(uint16_t reg) const {
  // For bus 0, device 20, function 3 and register 0x6C this gives 0xE00A306C.
  return PciConfigSpace::kBase | (uint64_t{bus} << 20) | (uint64_t{device} << 15) |
         (uint64_t{function} << 12) | (reg & 0xFFFu);
}

uint64_t PciConfigSpace::Read(uint64_t offset, unsigned width) {
  const PciAddress address = {static_cast<uint8_t>(offset >> 20),
                              static_cast<uint8_t>((offset >> 15) & 0x1F),
                              static_cast<uint8_t>((offset >> 12) & 0x7)};
  const auto it = functions_.find(address);
  const unsigned reg = offset & 0xFFF;
  // A read that runs past the function's 4096 bytes, such as 4 bytes at 0xFFE, also gets all ones
  // rather than a partial value.
  if (it == functions_.end() || reg + width > it->second.size()) {
    // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined; width 2 gives
    // 0xFFFF.
    return width >= 8 ? ~0ULL : (1ULL << (8 * width)) - 1;
  }
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= uint64_t{it->second[reg + i]} << (8 * i);
  return value;
}

PciConfig LpcBridgeConfigSpace(const LpcBridgeConfig& config) {
  PciConfig space{};
  Put16(space, 0x00, 0x1022);  // AMD
  Put16(space, 0x02, 0x790E);  // FCH LPC bridge
  Put16(space, 0x04, 0x000F);  // command: I/O, memory, bus master, special cycles
  Put16(space, 0x06, 0x0220);  // status
  space[0x08] = 0x51;          // revision
  space[0x0A] = 0x01;          // class: ISA bridge
  space[0x0B] = 0x06;          // bridge device
  space[0x0E] = 0x80;          // header type 0, multi-function
  Put16(space, 0x2C, 0x1022);  // subsystem vendor
  Put16(space, 0x2E, 0x790E);  // subsystem
  Put16(space, 0x6C, config.rom2_start);
  Put16(space, 0x6E, config.rom2_end);
  return space;
}

}  // namespace lvdsdxe::sim
