// A machine with the board's SPI flash hardware, CMOS for trace points, a UEFI platform for the
// HOB list, and a fresh
// firmware image attached; helpers to run the SPI flash library's start-up and to read the
// commands that reached the part.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "core/LibraryServices.h"
#include "sim/FirmwareImage.h"
#include "sim/Machine.h"
#include "sim/cmos/CmosRtc.h"
#include "sim/spi/SpiSubsystem.h"
#include "sim/uefi/UefiPlatform.h"

namespace lvdsdxe::test {

// One command as the part saw it: opcode, bytes sent after it, number of bytes received.
struct Command {
  uint8_t opcode;
  std::vector<uint8_t> sent;
  size_t received = 0;
  bool operator==(const Command&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Command& c) {
  out << "{0x" << std::hex << int(c.opcode) << " [";
  for (uint8_t b : c.sent) out << ' ' << int(b);
  return out << " ] rx " << std::dec << c.received << '}';
}

// Address bytes, most significant first.
inline std::vector<uint8_t> Address(uint64_t address, unsigned bytes) {
  std::vector<uint8_t> out;
  for (unsigned i = bytes; i > 0; --i) out.push_back(static_cast<uint8_t>(address >> (8 * (i - 1))));
  return out;
}

// The board without the ROM3 window: the controller forbids it.
inline sim::SpiSubsystemConfig WithoutRom3(sim::SpiSubsystemConfig config) {
  config.controller.registers[0x50] = 0;
  return config;
}

struct SpiBoard {
  explicit SpiBoard(const sim::SpiSubsystemConfig& config = {}, sim::CpuConfig cpu = {})
      : machine(cpu), cmos(machine), spi(machine, config), platform(machine), image(machine) {
    *IMAGE_SYMBOL(image, gSystemTable) = platform.system_table();
    spi.part().SetCommandSink(&recorder);
  }

  // The whole SPI flash library start-up, then a clean command log.
  void Start() {
    IMAGE_SYMBOL(image, SpiFlashLibraryStartup)();
    ClearLog();
  }

  // Every command since the last ClearLog, optionally without the status reads (0x05).
  std::vector<Command> Commands(bool with_status_reads = true) const {
    std::vector<Command> out;
    for (const sim::SpiCommand& c : log()) {
      if (!with_status_reads && c.opcode == 0x05) continue;
      out.push_back({c.opcode, {c.sent.begin(), c.sent.end()}, c.received.size()});
    }
    return out;
  }
  const sim::SpiCommandLog& log() const { return recorder.log(); }
  void ClearLog() { recorder.Clear(); }

  sim::SpiCommandRecorder recorder;  // made first, so it outlives the part that writes to it
  sim::Machine machine;
  sim::CmosRtc cmos;
  sim::SpiSubsystem spi;
  sim::UefiPlatform platform;
  sim::FirmwareImage image;
};

}  // namespace lvdsdxe::test

