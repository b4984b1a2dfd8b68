// The PSP mailbox service, as the flash library reaches it: a record holding the service entry
// and a command buffer. Calling the entry carries the buffer's command to the simulated flash
// part and writes back the received bytes and the result word; faults make it fail with an error
// status or a result whose low four bits are not 1. The service takes no arguments, so one
// double at a time is live.
#pragma once

#include <cstdint>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "platform/Uefi.h"

namespace lvdsdxe::sim {

class Machine;
class SpiFlashPart;

struct PspMailboxConfig {
  bool use_psp = true;                 // the record's UsePsp byte
  uint64_t latency_ns = 20'000;        // virtual time of one mailbox round trip
  EFI_STATUS status = EFI_SUCCESS;     // fault: an error status returned for every command
  uint16_t result = 1;                 // the result word; low four bits other than 1 is a fault
};

class PspMailboxDouble {
 public:
  PspMailboxDouble(Machine& machine, SpiFlashPart& part, PspMailboxConfig config = {});
  ~PspMailboxDouble();
  PspMailboxDouble(const PspMailboxDouble&) = delete;
  PspMailboxDouble& operator=(const PspMailboxDouble&) = delete;

  // The record to hand to the firmware (its `gPspSpiMailbox`).
  PspSpiMailbox* record() { return &record_; }
  uint64_t calls() const { return calls_; }

 private:
  static EFI_STATUS EFIAPI ExecuteCommand();
  EFI_STATUS Execute();

  Machine& machine_;
  SpiFlashPart& part_;
  PspMailboxConfig config_;
  PspSpiMailbox record_{};
  uint64_t calls_ = 0;
};

}  // namespace lvdsdxe::sim
