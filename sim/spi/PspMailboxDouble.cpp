#include "sim/spi/PspMailboxDouble.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "sim/Machine.h"
#include "sim/spi/SpiFlashPart.h"

namespace lvdsdxe::sim {
namespace {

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

  PspSpiCommandBuffer& command = record_.CommandBuffer;
  uint16_t result = config_.result;
  if (command.Submit != 1 || size_t{command.TxCount} + command.RxCount > sizeof command.Data) {
    result = kResultRejected;
  } else if ((result & 0xF) == kResultDone) {
    const std::span<const uint8_t> sent(command.Data, command.TxCount);
    const auto received = part_.Transfer(command.Opcode, sent, command.RxCount, SpiPath::kPspMailbox);
    std::ranges::copy(received, command.Data + command.TxCount);
  }
  command.Result = result;
  command.Submit = 0;
  return EFI_SUCCESS;
}

}  // namespace lvdsdxe::sim
