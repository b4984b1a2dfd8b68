// The FCH SPI controller at 0xFEC10000: the command registers (opcode 0x45, execute bit 7 of
// 0x47, transmit count 0x48, receive count 0x4B, busy bit 31 of 0x4C), the 71-byte FIFO at
// 0x80-0xC6, and the board's values of the other registers 0x00-0x67. Setting the execute bit
// while idle runs one command on the flash part; it takes virtual time per byte on the bus.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "sim/AddressSpace.h"

namespace lvdsdxe {
struct VirtualClock;
}  // namespace lvdsdxe

namespace lvdsdxe::sim {

class Machine;
class SpiNorPart;

struct FchSpiControllerConfig {
  // 32-bit register values by offset (multiples of 4 up to 0x64); unlisted registers read 0.
  // Register 0 must not read all ones: that is how firmware tells an absent controller.
  std::map<uint32_t, uint32_t> registers = {
      {0x00, 0x00040000},  // SPI control 0
      {0x50, 0x00000001},  // ROM3 window allowed
      {0x60, 0x00000000},  // ROM3 base, address bits 31-0
      {0x64, 0x000000FD},  // ROM3 base, address bits 39-32: 0xFD00000000
  };
  uint64_t byte_ns = 240;  // one byte on the bus (33 MHz)
  uint64_t command_overhead_ns = 200;

  // Faults.
  uint32_t busy_readings = 0;  // the busy bit reads set for this many readings of 0x4C
  bool busy_forever = false;
  bool execute_never_clears = false;  // commands run, but the execute bit keeps reading 1
  bool absent = false;                // no controller: every register reads all ones
};

class FchSpiController final : public MmioDevice {
 public:
  static constexpr uint64_t kBase = 0xFEC10000;
  static constexpr uint64_t kSize = 0x100;
  static constexpr uint32_t kFifo = 0x80;
  // The SPI100 generation's buffer: 71 bytes (flashrom's sb600spi, FIFO_SIZE_YANGTZE;
  // uncertain, one source). Whether it is a true ring is not confirmed: a byte whose index
  // passes 70 wraps to FIFO byte 0, which shows a command that overruns the buffer.
  static constexpr uint32_t kFifoSize = 71;

  FchSpiController(Machine& machine, SpiNorPart& part, FchSpiControllerConfig config = {});

  uint64_t Read(uint64_t offset, unsigned width) override { return core_.Read(offset, width); }
  void Write(uint64_t offset, unsigned width, uint64_t value) override { core_.Write(offset, width, value); }

  // The register accesses as plain functions of the controller's state, for the address space.
  DeviceAccess access() { return {.state = &core_, .read = &ReadCore, .write = &WriteCore}; }

  // Power off and on: every register back to the board's value, no command running.
  void PowerCycle() { core_.PowerCycle(); }

  // The board's 32-bit value of a register, as the snapshot and the flash decoder see it.
  uint32_t Register(uint32_t offset) const { return core_.Register(offset); }
  const FchSpiControllerConfig& config() const { return core_.config; }
  uint64_t commands_run() const { return core_.commands_run; }

 private:
  // The controller's state and behaviour in a plain class: each access crosses the device
  // interface once, and the per-byte work touches no polymorphic object (the undefined-behaviour
  // sanitizer checks the dynamic type at every member access of one).
  struct Core {
    uint64_t Read(uint64_t offset, unsigned width);
    void Write(uint64_t offset, unsigned width, uint64_t value);
    void PowerCycle();
    uint32_t Register(uint32_t offset) const;
    uint8_t ReadByte(uint32_t offset);
    void WriteByte(uint32_t offset, uint8_t value);
    bool Running() const;
    void Start();

    const VirtualClock& clock;  // the machine's
    SpiNorPart& part;
    FchSpiControllerConfig config;
    std::array<uint8_t, kSize> registers{};
    uint64_t done_at_ns = 0;
    bool execute_stuck = false;
    uint32_t busy_readings_left = 0;
    uint64_t commands_run = 0;
    // A command's bytes on the bus, as many as the 8-bit counts allow; kept here rather than on
    // the stack of every command.
    std::array<uint8_t, 255> sent{};
    std::array<uint8_t, 255> received{};
  };

  static uint64_t ReadCore(void* core, uint64_t offset, unsigned width);
  static void WriteCore(void* core, uint64_t offset, unsigned width, uint64_t value);

  Core core_;
};

}  // namespace lvdsdxe::sim
