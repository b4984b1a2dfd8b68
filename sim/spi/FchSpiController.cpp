/*
 * Keeps the registers as a byte array in which the execute and busy bits are computed at each
 * read. Firmware loads opcode, counts and FIFO first, then sets the execute bit; Start runs the
 * whole flash transfer within that write and puts the answer in the FIFO at once. The duration
 * exists only as an end time that reads compare with the machine's clock, so polling sees the
 * command finish once the clock reaches it.
 */
#include "sim/spi/FchSpiController.h"

#include <span>
#include <stdexcept>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t kOpcode = 0x45;
constexpr uint32_t kExecute = 0x47;
constexpr uint8_t kExecuteBit = 0x80;
constexpr uint32_t kTxCount = 0x48;
constexpr uint32_t kRxCount = 0x4B;
constexpr uint32_t kStatus = 0x4C;
constexpr uint32_t kBusyByte = kStatus + 3;  // holds bit 31
constexpr uint8_t kBusyBit = 0x80;
constexpr uint32_t kSnapshotEnd = 0x68;

bool Writable(uint32_t offset) {
  return offset == kOpcode || offset == kExecute || offset == kTxCount || offset == kRxCount ||
         (offset >= FchSpiController::kFifo &&
          offset < FchSpiController::kFifo + FchSpiController::kFifoSize);
}

}  // namespace

FchSpiController::FchSpiController(Machine& machine, SpiNorPart& part,
                                   FchSpiControllerConfig config)
    : core_{.clock = machine.clock(), .part = part, .config = std::move(config)} {
  // Checked before PowerCycle copies four bytes per entry into the register array, where a large
  // offset would run past the end.
  for (const auto& [offset, value] : core_.config.registers) {
    if (offset % 4 != 0 || offset >= kSnapshotEnd) {
      throw std::invalid_argument("SPI controller register offsets are multiples of 4 below 0x68");
    }
  }
  PowerCycle();
}

uint64_t FchSpiController::ReadCore(void* core, uint64_t offset, unsigned width) {
  return static_cast<Core*>(core)->Read(offset, width);
}

void FchSpiController::WriteCore(void* core, uint64_t offset, unsigned width, uint64_t value) {
  static_cast<Core*>(core)->Write(offset, width, value);
}

void FchSpiController::Core::PowerCycle() {
  registers = {};
  for (const auto& [offset, value] : config.registers) {
    for (unsigned i = 0; i < 4; ++i) registers[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  done_at_ns = 0;
  execute_stuck = false;
  busy_readings_left = config.busy_readings;
}

uint32_t FchSpiController::Core::Register(uint32_t offset) const {
  // Gives the bytes as stored, lowest address least significant, without the computed execute and
  // busy bits; bytes past 0xFF count as 0.
  uint32_t value = 0;
  for (unsigned i = 0; i < 4 && offset + i < kSize; ++i) {
    value |= uint32_t{registers[offset + i]} << (8 * i);
  }
  return value;
}

bool FchSpiController::Core::Running() const { return clock.now_ns < done_at_ns; }

uint8_t FchSpiController::Core::ReadByte(uint32_t offset) {
  if (offset == kExecute) {
    const bool executing = Running() || execute_stuck;
    return static_cast<uint8_t>((registers[offset] & ~kExecuteBit) | (executing ? kExecuteBit : 0));
  }
  if (offset == kBusyByte) {
    const bool busy = Running() || config.busy_forever || busy_readings_left > 0;
    return static_cast<uint8_t>((registers[offset] & ~kBusyBit) | (busy ? kBusyBit : 0));
  }
  return registers[offset];
}

uint64_t FchSpiController::Core::Read(uint64_t offset, unsigned width) {
  if (config.absent) return width >= 8 ? ~0ULL : (1ULL << (8 * width)) - 1;
  // A FIFO byte, the most frequent access by far, is the register as stored.
  if (width == 1 && offset >= kFifo) return registers[offset];
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    value |= uint64_t{ReadByte(static_cast<uint32_t>(offset + i))} << (8 * i);
  }
  // A faulted busy bit counts down by readings of the status register.
  if (offset <= kBusyByte && offset + width > kBusyByte && busy_readings_left > 0) {
    // Lowered after the value is built, so a setting of 1 still shows busy once. The access must
    // cover 0x4F: four bytes at 0x4C count, one byte there does not.
    --busy_readings_left;
  }
  return value;
}

void FchSpiController::Core::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (config.absent) return;
  if (width == 1 && offset >= kFifo && offset < kFifo + kFifoSize) {
    registers[offset] = static_cast<uint8_t>(value);
    return;
  }
  for (unsigned i = 0; i < width; ++i) {
    // Bytes go in from the lowest address, so a 32-bit write at 0x44 stores the opcode before its
    // top byte starts the command.
    WriteByte(static_cast<uint32_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

void FchSpiController::Core::WriteByte(uint32_t offset, uint8_t value) {
  if (!Writable(offset)) return;  // the board's registers are fixed
  if (offset == kExecute) {
    // The execute bit is not stored, since ReadByte derives it. Setting it during a command starts
    // nothing, but execute_stuck alone does not block a new one.
    registers[offset] = value & ~kExecuteBit;
    if ((value & kExecuteBit) != 0 && !Running()) Start();
    return;
  }
  registers[offset] = value;
}

// One command: the opcode, TxCount bytes from FIFO byte 0, RxCount bytes back into the FIFO
// from byte TxCount. The FIFO pointer wraps at its end, as the hardware's does.
void FchSpiController::Core::Start() {
  const uint8_t tx_count = registers[kTxCount];
  const uint8_t rx_count = registers[kRxCount];
  uint8_t* fifo = &registers[kFifo];
  const std::span<uint8_t> out = std::span(sent).first(tx_count);
  const std::span<uint8_t> in = std::span(received).first(rx_count);
  for (unsigned i = 0; i < tx_count; ++i) out[i] = fifo[i % kFifoSize];
  part.Transfer(registers[kOpcode], out, in, SpiPath::kController);
  // With 4 bytes sent and 70 received, answer byte 67 lands on (4 + 67) % 71 = 0, over the first
  // sent byte.
  for (unsigned i = 0; i < rx_count; ++i) fifo[(tx_count + i) % kFifoSize] = in[i];
  // The 1 counts the opcode: 3 bytes sent and 4 received take 200 + 8 * 240 = 2120 ns at the
  // default settings.
  done_at_ns = clock.now_ns + config.command_overhead_ns + (1u + tx_count + rx_count) * config.byte_ns;
  execute_stuck = config.execute_never_clears;
  ++commands_run;
}

}  // namespace lvdsdxe::sim
