// How the platform's flash service drives the SPI part, as a platform flash driver does: every
// command goes to the part model with the service's own path, and costs its bytes' time on the
// bus. Reads use the read command (0x03, or 0x13 beyond 16 MiB when the part is in 3-byte
// mode), 4 KiB a command as a controller with DMA streams them; writes go erase unit by erase
// unit, with a write enable before each erase or page program and status reads until the part
// is ready.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

class Machine;
class SpiNorPart;

struct SpiDriverCosts {
  uint64_t bus_ns_per_byte = 240;             // one byte on a 33 MHz single-line bus
  // Between status reads while the part is busy: the first interval, doubled after each read
  // up to the longest, so a long erase costs a few dozen reads, a page program a handful.
  uint64_t first_poll_ns = 10'000;
  uint64_t longest_poll_ns = 1'000'000;
  uint64_t ready_timeout_ns = 5'000'000'000;  // the longest wait for one erase or program
  uint32_t read_burst = 4096;                 // bytes one read command streams
};

class SpiFlashDriver {
 public:
  SpiFlashDriver(Machine& machine, SpiNorPart& part, const SpiDriverCosts& costs);

  // Reads `out.size()` bytes from the part's offset. EFI_DEVICE_ERROR when the part stays busy
  // or the offset cannot be addressed.
  EFI_STATUS Read(uint64_t offset, std::span<uint8_t> out);
  // Leaves the part holding `data` at the offset, touching only the erase units that change
  // and keeping the bytes of those units outside the range. EFI_DEVICE_ERROR when the part
  // refuses or never finishes a write, or the read-back differs.
  EFI_STATUS Write(uint64_t offset, std::span<const uint8_t> data);

 private:
  struct Addressing {
    std::array<uint8_t, 4> field;  // the address field, most significant byte first
    uint8_t length;                // 3 or 4
    bool four_byte_opcode;         // beyond 16 MiB in 3-byte mode: 0x13, 0x12 and a 4-byte erase
    std::span<const uint8_t> bytes() const { return std::span(field).first(length); }
  };
  std::optional<Addressing> AddressOf(uint64_t offset) const;
  // One command; the part's answer goes into `received`, as many bytes as it holds.
  void Command(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> received = {});
  uint8_t ReadStatus();
  void SelectDie(uint8_t die);
  bool WaitReady();
  bool WriteEnable();
  EFI_STATUS EraseUnit(uint64_t offset);
  EFI_STATUS ProgramPage(uint64_t offset, std::span<const uint8_t> bytes);

  Machine& machine_;
  SpiNorPart& part_;
  const SpiDriverCosts& costs_;
  uint8_t unit_opcode_ = 0;
  uint8_t unit_opcode_4byte_ = 0;  // the same size with a 4-byte address, 0 when none
  uint32_t unit_size_ = 0;  // the smallest erase that takes an address, 0 when the part has none
  std::vector<uint8_t> program_;  // a page program's address and data, reused page after page
};

}  // namespace lvdsdxe::sim
