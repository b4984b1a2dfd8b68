// The PSP mailbox service, as the flash library reaches it: a record holding the service entry
// and a command buffer, laid out by the offsets the mailbox interface gives. Calling the entry
// carries the buffer's command to the simulated flash part and writes back the received bytes
// and the result word (low four bits 1: done); faults make it fail with an error status or a
// result whose low four bits are not 1. The service takes no arguments, so one double at a time
// is live.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

class Machine;
class SpiNorPart;

struct PspMailboxConfig {
  bool use_psp = true;                 // the record's UsePsp byte
  uint64_t latency_ns = 20'000;        // virtual time of one mailbox round trip
  EFI_STATUS status = EFI_SUCCESS;     // fault: an error status returned for every command
  uint16_t result = 1;                 // the result word; low four bits other than 1 is a fault
  uint64_t good_calls = UINT64_MAX;    // fault: every call after this many fails with EFI_DEVICE_ERROR
  // Whether each call keeps a copy of the command buffer as it found it (`handed_over`); a
  // harness that never reads it spares the copy.
  bool keep_handed_over = true;
};

// The record's members, by their offsets from its start and from the command buffer's.
namespace psp_record {
inline constexpr size_t kExecuteCommand = 0x10;  // the service entry, EFI_STATUS EFIAPI (VOID)
inline constexpr size_t kCommandBuffer = 0x20;
inline constexpr size_t kUsePsp = 0x164;         // non-zero selects the mailbox path
inline constexpr size_t kSize = 0x168;
// Within the command buffer.
inline constexpr size_t kCommandBufferSize = 324;
inline constexpr size_t kSubmit = 0;   // 1 when the command is handed over
inline constexpr size_t kResult = 2;   // 16-bit
inline constexpr size_t kTxCount = 6;
inline constexpr size_t kRxCount = 7;
inline constexpr size_t kOpcode = 8;
inline constexpr size_t kData = 12;    // sent bytes, then the received ones
}  // namespace psp_record

class PspMailboxDouble {
 public:
  PspMailboxDouble(Machine& machine, SpiNorPart& part, PspMailboxConfig config = {});
  ~PspMailboxDouble();
  PspMailboxDouble(const PspMailboxDouble&) = delete;
  PspMailboxDouble& operator=(const PspMailboxDouble&) = delete;

  // The record to hand to the firmware (its `gPspSpiMailbox`), and its bytes.
  void* record() { return record_.data(); }
  std::span<uint8_t, psp_record::kSize> record_bytes() { return record_; }
  uint64_t calls() const { return calls_; }
  // The command buffer as the last call found it (all zeros unless the double keeps it).
  std::span<const uint8_t, psp_record::kCommandBufferSize> handed_over() const { return handed_over_; }

 private:
  static EFI_STATUS EFIAPI ExecuteCommand();
  EFI_STATUS Execute();

  Machine& machine_;
  SpiNorPart& part_;
  PspMailboxConfig config_;
  alignas(16) std::array<uint8_t, psp_record::kSize> record_{};
  uint64_t calls_ = 0;
  std::array<uint8_t, psp_record::kCommandBufferSize> handed_over_{};
};

}  // namespace lvdsdxe::sim
