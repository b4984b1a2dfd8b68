/*
 * Builds a board's flash hardware from plain configuration data and keeps it mapped onto a
 * machine. The part row is resolved first and shapes the part, and the controller is built on that
 * part. The constructor body then fills the part, adds the LPC bridge to configuration space and
 * maps the windows before the registers. The destructor uses the machine again, so the machine
 * must outlive this object.
 */
#include "sim/spi/SpiSubsystem.h"

#include <algorithm>
#include <stdexcept>

#include "sim/Machine.h"

namespace lvdsdxe::sim {
namespace {

constexpr char kControllerName[] = "spi-controller";
constexpr char kEcamName[] = "pci-ecam";

// Takes the register values as the controller holds them at the call, so the controller must
// already be constructed.
FlashDecoder MakeDecoder(Machine& machine, const FchSpiController& controller,
                         const LpcBridgeConfig& lpc) {
  return FlashDecoder({.cpu_signature = machine.cpu().config().signature,
                       .rom2_start = lpc.rom2_start,
                       .rom2_end = lpc.rom2_end,
                       .spi_30 = controller.Register(0x30),
                       .spi_50 = controller.Register(0x50),
                       .spi_5c = controller.Register(0x5C),
                       .spi_60 = controller.Register(0x60),
                       .spi_64 = controller.Register(0x64)});
}

}  // namespace

FlashPartDatasheet ResolveFlashPart(const SpiSubsystemConfig& config) {
  if (config.custom_part) return *config.custom_part;
  // A null result is an error only when no id is given; with an id, an unknown name just falls
  // through to the id lookup.
  const FlashPartDatasheet* named = FindFlashPart(config.part);
  if (!config.jedec_id.empty()) {
    // The fixed-extent span below requires exactly three bytes.
    if (config.jedec_id.size() != 3) {
      throw std::invalid_argument("a JEDEC id is three bytes");
    }
    // Of the parts that share an id, the named one when it answers so.
    if (named != nullptr && named->jedec_id.size() >= 3 && std::equal(config.jedec_id.begin(), config.jedec_id.end(), named->jedec_id.begin())) {
      // Only the first three bytes are compared: 7F 37 20 with the name "AMIC A25L80P" gives that
      // row, though its own id has a fourth byte, 14.
      return *named;
    }
    return FlashPartForJedecId(std::span<const uint8_t, 3>(config.jedec_id.data(), 3));
  }
  if (named != nullptr) return *named;
  throw std::invalid_argument("unknown flash part \"" + config.part + "\"");
}

SpiSubsystem::SpiSubsystem(Machine& machine, const SpiSubsystemConfig& config)
    : machine_(machine),
      part_(ResolveFlashPart(config), machine, config.part_faults, config.power_up, config.write_timing),
      controller_(machine, part_, config.controller) {
  // Checked before the copy, which has no bound of its own on the destination.
  if (config.contents.size() > part_.contents().size()) {
    throw std::invalid_argument("initial flash contents are larger than the part");
  }
  std::ranges::copy(config.contents, part_.contents().begin());
  pci_.Add(kLpcBridge, LpcBridgeConfigSpace(config.lpc));
  // Windows first: where a window overlaps device registers, the devices mapped after it win.
  windows_ = std::make_unique<FlashWindows>(machine, part_.storage(),
                                            MakeDecoder(machine, controller_, config.lpc));
  machine.memory().MapDevice(kControllerName, FchSpiController::kBase, FchSpiController::kSize,
                             controller_.access());
  machine.memory().MapDevice(kEcamName, PciConfigSpace::kBase, PciConfigSpace::kSize, pci_);
  if (config.psp) psp_ = std::make_unique<PspMailboxDouble>(machine, part_, *config.psp);
}

SpiSubsystem::~SpiSubsystem() {
  // This body runs before the members are destroyed, so both mappings go while controller_ and
  // pci_ still exist.
  machine_.memory().Unmap(kControllerName);
  machine_.memory().Unmap(kEcamName);
}

}  // namespace lvdsdxe::sim
