/*
 * Answers mailbox commands in process. The constructor writes a function pointer and the path flag
 * into a raw record; a call through that pointer reaches the live object, which runs the command
 * in the record's buffer and puts the answer in the same buffer.
 */
#include "sim/spi/PspMailboxDouble.h"

#include <cstring>
#include <span>
#include <stdexcept>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint16_t kResultDone = 1;
constexpr uint16_t kResultRejected = 2;  // the command does not fit the buffer

// The service takes no arguments, so it finds its double here.
PspMailboxDouble* gLiveDouble = nullptr;

}  // namespace

PspMailboxDouble::PspMailboxDouble(Machine& machine, SpiNorPart& part, PspMailboxConfig config)
    : machine_(machine), part_(part), config_(config) {
  if (gLiveDouble != nullptr) throw std::logic_error("only one PSP mailbox double at a time");
  gLiveDouble = this;
  EFI_STATUS(EFIAPI * entry)() = &PspMailboxDouble::ExecuteCommand;
  std::memcpy(record_.data() + psp_record::kExecuteCommand, &entry, sizeof entry);
  record_[psp_record::kUsePsp] = config_.use_psp ? 1 : 0;
}

PspMailboxDouble::~PspMailboxDouble() { gLiveDouble = nullptr; }

EFI_STATUS EFIAPI PspMailboxDouble::ExecuteCommand() { return gLiveDouble->Execute(); }

EFI_STATUS PspMailboxDouble::Execute() {
  using namespace psp_record;
  uint8_t* const command = record_.data() + kCommandBuffer;
  if (config_.keep_handed_over) std::copy_n(command, kCommandBufferSize, handed_over_.begin());
  // Counted and timed before the fault checks, so a failing call also takes its latency. An error
  // return leaves the buffer as it was, submit byte included.
  ++calls_;
  machine_.Advance(config_.latency_ns);
  if (EFI_ERROR(config_.status)) return config_.status;
  if (calls_ > config_.good_calls) return EFI_DEVICE_ERROR;
  const uint8_t tx_count = command[kTxCount], rx_count = command[kRxCount];
  uint16_t result = config_.result;
  // Sent and received bytes share the 312 bytes after the header: 200 sent and 112 received just
  // fit, one more is rejected.
  if (command[kSubmit] != 1 || kData + tx_count + rx_count > kCommandBufferSize) {
    result = kResultRejected;
  } else if ((result & 0xF) == kResultDone) {
    const std::span<const uint8_t> sent(command + kData, tx_count);
    part_.Transfer(command[kOpcode], sent, std::span(command + kData + tx_count, rx_count), SpiPath::kPspMailbox);
  }
  // The result is stored low byte first. A rejected command still returns EFI_SUCCESS, so only
  // this word shows the failure.
  command[kResult] = static_cast<uint8_t>(result);
  command[kResult + 1] = static_cast<uint8_t>(result >> 8);
  command[kSubmit] = 0;
  return EFI_SUCCESS;
}

}  // namespace lvdsdxe::sim
