// PCI configuration space through the memory-mapped window (ECAM) at 0xE0000000: bus in address
// bits 27-20, device in 19-15, function in 14-12, register in 11-0. Functions the board has answer
// from their configuration bytes; every other function reads all ones. Writes are dropped: the
// board sets the registers that matter.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "sim/AddressSpace.h"

namespace lvdsdxe::sim {

struct PciAddress {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  auto operator<=>(const PciAddress&) const = default;
  uint64_t EcamAddress(uint16_t reg) const;
};

using PciConfig = std::array<uint8_t, 4096>;

class PciConfigSpace final : public MmioDevice {
 public:
  static constexpr uint64_t kBase = 0xE0000000;
  static constexpr uint64_t kSize = 256 << 20;

  void Add(PciAddress address, const PciConfig& config) { functions_[address] = config; }

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t, unsigned, uint64_t) override {}

 private:
  std::map<PciAddress, PciConfig> functions_;
};

// The FCH LPC bridge, bus 0 device 20 function 3, with its ROM2 range registers.
inline constexpr PciAddress kLpcBridge = {0, 20, 3};

struct LpcBridgeConfig {
  uint16_t rom2_start = 0xFF00;  // register 0x6C: window start in 64 KiB units
  uint16_t rom2_end = 0xFFFF;    // register 0x6E: last 64 KiB unit of the window
};

PciConfig LpcBridgeConfigSpace(const LpcBridgeConfig& config);

}  // namespace lvdsdxe::sim
