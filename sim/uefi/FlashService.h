// The platform's flash service protocol, as another platform driver would offer it over the
// simulated flash part. It speaks SPI to the part itself (its commands show in the part's log
// under their own path): Read takes the bytes with read commands; WriteBack compares the region
// with the part erase unit by erase unit and, for each unit that changes, erases it when a bit
// must return to 1, programs the pages that differ, waits on the status register after every
// write, and reads the unit back. So a write-back takes the part's own times, and a part that
// refuses the write (never ready, stuck bits) makes it fail with EFI_DEVICE_ERROR, as does a
// range that the part's protection registers cover, before anything in it changes.
// Injected faults: a failing read, a short read, a failing write-back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/Uefi.h"
#include "sim/uefi/ActiveInstance.h"
#include "sim/uefi/SpiFlashDriver.h"

namespace lvdsdxe::sim {

class CallLog;
class Machine;
class ProtocolRegistry;

// The part the service drives, and the translation of a memory-mapped address to an offset in
// the part's contents (nullopt for an address outside the mapped part).
struct FlashBacking {
  std::function<SpiNorPart&()> part;
  std::function<std::optional<uint64_t>(uint64_t address)> offset_of;
};

struct FlashServiceFaults {
  std::optional<EFI_STATUS> read_error;   // Read returns this and fills nothing
  std::optional<uint64_t> short_read;     // Read fills only this many bytes ...
  EFI_STATUS short_read_status = EFI_DEVICE_ERROR;  // ... and returns this
  std::optional<EFI_STATUS> write_error;  // WriteBack returns this and writes nothing
};

struct FlashTransfer {
  uint64_t address;
  uint64_t size;
  EFI_STATUS status;
  std::span<const uint8_t> data;  // the bytes the read filled in, or the bytes handed to the write-back
  SpiFixedStorage storage;        // holds `data`
};

// The flash service's table of entry points, as the driver calls it: slot 0 Read, slot 3
// WriteBack (address, size, buffer; no interface pointer); slots 1 and 2 are not called.
struct FlashServiceTable {
  using Transfer = EFI_STATUS(EFIAPI*)(UINT64 address, UINT64 size, VOID* buffer);
  Transfer Read;
  EFI_UNUSED_SERVICE Slot1;
  EFI_UNUSED_SERVICE Slot2;
  Transfer WriteBack;
};

class FlashService : public ActiveInstance<FlashService> {
 public:
  FlashService(Machine& machine, CallLog& log, FlashBacking backing);

  // As made: no faults, the default costs, no transfers, the table as made. Its buffers stay:
  // the reads' answers and the recorded transfers' bytes land in them again once nothing holds
  // them, so that boot after boot reads and records a store without allocating one.
  void Reset();

  void Install(ProtocolRegistry& registry);

  FlashServiceFaults& faults() { return faults_; }
  SpiDriverCosts& costs() { return costs_; }
  const std::vector<FlashTransfer>& reads() const { return reads_; }
  const std::vector<FlashTransfer>& write_backs() const { return write_backs_; }

 private:
  // The offset of [address, address + size) in the part, when all of it lies inside.
  std::optional<uint64_t> Range(uint64_t address, uint64_t size) const;
  // Fills `record`'s bytes when the read succeeds.
  EFI_STATUS DoRead(uint64_t address, uint64_t size, uint8_t* buffer, FlashTransfer& record);
  // Copies the buffer into `copy` (when given) as it goes.
  EFI_STATUS DoWriteBack(uint64_t address, uint64_t size, const uint8_t* buffer, uint8_t* copy);

  void SetUpTable();

  static EFI_STATUS EFIAPI Read(UINT64 address, UINT64 size, VOID* buffer);
  static EFI_STATUS EFIAPI WriteBack(UINT64 address, UINT64 size, VOID* buffer);

  Machine& machine_;
  CallLog& log_;
  FlashBacking backing_;
  FlashServiceFaults faults_;
  SpiDriverCosts costs_;
  FlashServiceTable protocol_{};
  std::vector<FlashTransfer> reads_;
  std::vector<FlashTransfer> write_backs_;
  FixedBuffers buffers_;
};

}  // namespace lvdsdxe::sim
