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
    : machine_(machine), part_(part), config_(std::move(config)) {
  for (const auto& [offset, value] : config_.registers) {
    if (offset % 4 != 0 || offset >= kSnapshotEnd) {
      throw std::invalid_argument("SPI controller register offsets are multiples of 4 below 0x68");
    }
  }
  PowerCycle();
}

void FchSpiController::PowerCycle() {
  registers_ = {};
  for (const auto& [offset, value] : config_.registers) {
    for (unsigned i = 0; i < 4; ++i) registers_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  done_at_ns_ = 0;
  execute_stuck_ = false;
  busy_readings_left_ = config_.busy_readings;
}

uint32_t FchSpiController::Register(uint32_t offset) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4 && offset + i < kSize; ++i) {
    value |= uint32_t{registers_[offset + i]} << (8 * i);
  }
  return value;
}

bool FchSpiController::Running() const { return machine_.now_ns() < done_at_ns_; }

uint8_t FchSpiController::ReadByte(uint32_t offset) {
  if (offset == kExecute) {
    const bool executing = Running() || execute_stuck_;
    return static_cast<uint8_t>((registers_[offset] & ~kExecuteBit) | (executing ? kExecuteBit : 0));
  }
  if (offset == kBusyByte) {
    const bool busy = Running() || config_.busy_forever || busy_readings_left_ > 0;
    return static_cast<uint8_t>((registers_[offset] & ~kBusyBit) | (busy ? kBusyBit : 0));
  }
  return registers_[offset];
}

uint64_t FchSpiController::Read(uint64_t offset, unsigned width) {
  if (config_.absent) return width >= 8 ? ~0ULL : (1ULL << (8 * width)) - 1;
  // A FIFO byte, the most frequent access by far, is the register as stored.
  if (width == 1 && offset >= kFifo) return registers_[offset];
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    value |= uint64_t{ReadByte(static_cast<uint32_t>(offset + i))} << (8 * i);
  }
  // A faulted busy bit counts down by readings of the status register.
  if (offset <= kBusyByte && offset + width > kBusyByte && busy_readings_left_ > 0) {
    --busy_readings_left_;
  }
  return value;
}

void FchSpiController::Write(uint64_t offset, unsigned width, uint64_t value) {
  if (config_.absent) return;
  if (width == 1 && offset >= kFifo && offset < kFifo + kFifoSize) {
    registers_[offset] = static_cast<uint8_t>(value);
    return;
  }
  for (unsigned i = 0; i < width; ++i) {
    WriteByte(static_cast<uint32_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

void FchSpiController::WriteByte(uint32_t offset, uint8_t value) {
  if (!Writable(offset)) return;  // the board's registers are fixed
  if (offset == kExecute) {
    registers_[offset] = value & ~kExecuteBit;
    if ((value & kExecuteBit) != 0 && !Running()) Start();
    return;
  }
  registers_[offset] = value;
}

// One command: the opcode, TxCount bytes from FIFO byte 0, RxCount bytes back into the FIFO
// from byte TxCount. The FIFO pointer wraps at its end, as the hardware's does.
void FchSpiController::Start() {
  const uint8_t tx_count = registers_[kTxCount];
  const uint8_t rx_count = registers_[kRxCount];
  uint8_t* fifo = &registers_[kFifo];
  const std::span<uint8_t> sent = std::span(sent_).first(tx_count);
  const std::span<uint8_t> received = std::span(received_).first(rx_count);
  for (unsigned i = 0; i < tx_count; ++i) sent[i] = fifo[i % kFifoSize];
  part_.Transfer(registers_[kOpcode], sent, received, SpiPath::kController);
  for (unsigned i = 0; i < rx_count; ++i) fifo[(tx_count + i) % kFifoSize] = received[i];
  done_at_ns_ = machine_.now_ns() + config_.command_overhead_ns +
                (1u + tx_count + rx_count) * config_.byte_ns;
  execute_stuck_ = config_.execute_never_clears;
  ++commands_run_;
}

}  // namespace lvdsdxe::sim
