// The board's SPI flash hardware in one piece: the flash part, the FCH SPI controller, PCI
// configuration with the LPC bridge, the flash windows, and optionally the PSP mailbox, mapped
// onto a machine for as long as this object lives. Its configuration is plain data, so a board
// file can describe it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/pci/PciConfigSpace.h"
#include "sim/spi/FchSpiController.h"
#include "sim/spi/FlashWindows.h"
#include "sim/spi/PspMailboxDouble.h"
#include "sim/spi/SpiNorPart.h"

namespace lvdsdxe::sim {

struct SpiSubsystemConfig {
  // The part: a custom row when given, else the catalogue's answer to a JEDEC id when given
  // (the named row when it answers so, of the parts that share the id), else the catalogue row
  // of this name.
  std::string part = "Winbond W25Q128JV";
  std::vector<uint8_t> jedec_id{};
  std::optional<FlashPartDatasheet> custom_part{};

  std::vector<uint8_t> contents{};  // initial bytes from offset 0; the rest reads erased
  FlashPartPowerUp power_up{};
  FlashPartFaults part_faults{};
  WriteTiming write_timing{};  // typical times unless the board asks for others
  FchSpiControllerConfig controller{};
  LpcBridgeConfig lpc{};
  std::optional<PspMailboxConfig> psp{};  // present: the mailbox record exists
};

// The part row a configuration names; throws std::invalid_argument for an unknown name or a
// JEDEC id that is not three bytes.
FlashPartDatasheet ResolveFlashPart(const SpiSubsystemConfig& config);

class SpiSubsystem {
 public:
  SpiSubsystem(Machine& machine, const SpiSubsystemConfig& config);
  ~SpiSubsystem();
  SpiSubsystem(const SpiSubsystem&) = delete;
  SpiSubsystem& operator=(const SpiSubsystem&) = delete;

  SpiNorPart& part() { return part_; }
  FchSpiController& controller() { return controller_; }
  PciConfigSpace& pci() { return pci_; }
  const FlashWindows& windows() const { return *windows_; }
  PspMailboxDouble* psp() { return psp_.get(); }  // null without a mailbox

 private:
  Machine& machine_;
  SpiNorPart part_;
  FchSpiController controller_;
  PciConfigSpace pci_;
  std::unique_ptr<FlashWindows> windows_;
  std::unique_ptr<PspMailboxDouble> psp_;
};

}  // namespace lvdsdxe::sim
