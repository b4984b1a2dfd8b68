#include "sim/spi/PspMailboxDouble.h"

#include <algorithm>
#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>

#include "sim/Machine.h"
#include "sim/spi/SpiFlashPart.h"

namespace lvdsdxe::sim {
namespace {

constexpr size_t kSubmit = 0;
constexpr size_t kResult = 2;
constexpr size_t kTxCount = 6;
constexpr size_t kRxCount = 7;
constexpr size_t kOpcode = 8;
constexpr uint16_t kResultDone = 1;
constexpr uint16_t kResultRejected = 2;  // the command does not fit the buffer

// The service takes no arguments, so it finds its double here.
PspMailboxDouble* gLiveDouble = nullptr;

}  // namespace

PspMailboxDouble::PspMailboxDouble(Machine& machine, SpiFlashPart& part, PspMailboxConfig config)
    : machine_(machine), part_(part), config_(config) {
  if (gLiveDouble != nullptr) throw std::logic_error("only one PSP mailbox double at a time");
  gLiveDouble = this;
  record_.PspExecuteCommand = &PspMailboxDouble::ExecuteCommand;
  record_.UsePsp = config_.use_psp ? 1 : 0;
}

PspMailboxDouble::~PspMailboxDouble() { gLiveDouble = nullptr; }

EFI_STATUS EFIAPI PspMailboxDouble::ExecuteCommand() { return gLiveDouble->Execute(); }

EFI_STATUS PspMailboxDouble::Execute() {
  ++calls_;
  machine_.Advance(config_.latency_ns);
  if (EFI_ERROR(config_.status)) return config_.status;

  uint8_t* buffer = record_.CommandBuffer;
  uint16_t result = config_.result;
  const size_t tx_count = buffer[kTxCount];
  const size_t rx_count = buffer[kRxCount];
  if (buffer[kSubmit] != 1 ||
      PspMailboxRecord::kDataOffset + tx_count + rx_count > PspMailboxRecord::kCommandBufferSize) {
    result = kResultRejected;
  } else if ((result & 0xF) == kResultDone) {
    const std::span<const uint8_t> sent(buffer + PspMailboxRecord::kDataOffset, tx_count);
    const auto received = part_.Transfer(buffer[kOpcode], sent, rx_count, SpiPath::kPspMailbox);
    std::copy(received.begin(), received.end(), buffer + PspMailboxRecord::kDataOffset + tx_count);
  }
  std::memcpy(buffer + kResult, &result, sizeof result);
  buffer[kSubmit] = 0;
  return EFI_SUCCESS;
}

}  // namespace lvdsdxe::sim
