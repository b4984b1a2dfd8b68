// One board for many identifications: the SPI flash hardware is built once, and each run puts
// a part with new identification answers in the socket, power-cycles it, loads a fresh
// firmware image and runs the SPI flash library's start-up, as a boot does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/FirmwareImage.h"
#include "sim/Machine.h"
#include "sim/cmos/CmosRtc.h"
#include "sim/spi/SpiSubsystem.h"
#include "sim/uefi/UefiPlatform.h"

namespace lvdsdxe::test {

class IdentificationBoard {
 public:
  IdentificationBoard();

  // What a run calls: the library's whole start-up, or only the register snapshot and the
  // identification chain (so that the windows step does not hide what the addressing set-up did).
  enum class Run { kStartup, kSnapshotAndIdentification };

  // A run with a part answering 0x9F and 0x90 with these bytes (empty: not at all). The image
  // stays loaded for inspection until the next run. Machine faults propagate.
  sim::FirmwareImage& Identify(std::vector<uint8_t> jedec_id, std::vector<uint8_t> id90, Run run = Run::kStartup);

  sim::Machine& machine() { return machine_; }
  sim::SpiSubsystem& spi() { return spi_; }
  // Virtual time the last run took, and the SPI commands it sent.
  uint64_t last_run_ns() const { return last_run_ns_; }
  const sim::SpiCommandCounts& last_run_commands() const { return last_run_commands_; }

 private:
  sim::Machine machine_;
  sim::CmosRtc cmos_;
  sim::SpiSubsystem spi_;
  std::optional<sim::FirmwareImage> image_;
  std::unique_ptr<sim::UefiPlatform> platform_;
  uint64_t last_run_ns_ = 0;
  sim::SpiCommandCounts last_run_commands_;
};

}  // namespace lvdsdxe::test
