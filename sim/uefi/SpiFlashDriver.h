// How the platform's flash service drives the SPI part, as a platform flash driver does: a
// thin policy over the SPI NOR host layer, its commands under the service's own path, each
// costing its bytes' time on the bus. Reads wait until the part is ready, then take 4 KiB a
// command as a controller with DMA streams them; writes go erase unit by erase unit (the
// part's smallest), reading each, erasing it when a bit must return to 1, programming the
// pages that differ and reading it back. Between status reads it backs off, doubling the
// interval, up to a bound on the whole wait.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Uefi.h"
#include "sim/spi/FixedBuffers.h"
#include "sim/spi/SpiNorHost.h"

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

// The flash service's wait: status reads from the start, `first_poll_ns` apart and doubling up
// to `longest_poll_ns`, until `ready_timeout_ns` of virtual time have passed.
class BackOffWait final : public SpiNorReadyWait {
 public:
  BackOffWait(const Machine& clock, const SpiDriverCosts& costs) : clock_(clock), costs_(costs) {}
  uint64_t Begin(uint64_t typical_ns, uint64_t max_ns) override;
  std::optional<uint64_t> Next() override;

 private:
  const Machine& clock_;
  const SpiDriverCosts& costs_;
  uint64_t deadline_ns_ = 0;
  uint64_t interval_ns_ = 0;
};

// What a read brought: the bytes in a buffer of their own that keeps them as read.
struct SpiFlashRead {
  EFI_STATUS status;
  std::span<const uint8_t> bytes;  // all that was asked on success; before a failure, what was read
  SpiFixedStorage storage;         // holds `bytes`
};

class SpiFlashDriver {
 public:
  // The session starts from the die and addressing mode the part is in, which the platform
  // knows, and gives them back at its end. Reads land in buffers taken from `buffers`, which
  // the SPI log keeps as they are.
  SpiFlashDriver(Machine& machine, SpiNorPart& part, const SpiDriverCosts& costs, FixedBuffers& buffers);

  // Reads `size` bytes from the part's offset. EFI_DEVICE_ERROR when the part stays busy or the
  // offset cannot be addressed.
  SpiFlashRead Read(uint64_t offset, uint64_t size);
  // Leaves the part holding `data` at the offset, touching only the erase units that change
  // and keeping the bytes of those units outside the range. EFI_DEVICE_ERROR when something must
  // change and the protection registers cover any byte of the range (nothing is written then),
  // or the part refuses or never finishes a write, or the read-back differs. `copy`, when
  // given, receives each unit's part of `data` as the unit is compared (so the bytes are read
  // once for both): all of `data` when the write succeeds, a part of it otherwise.
  EFI_STATUS Write(uint64_t offset, std::span<const uint8_t> data, uint8_t* copy = nullptr);

 private:
  // Waits until the part is ready and, when no block of the range is read-locked, reads `out`,
  // which `storage` holds (or none).
  SpiNorOutcome ReadPart(uint64_t offset, std::span<uint8_t> out, const SpiFixedStorage& storage = {});

  FixedBuffers& buffers_;
  SpiNorBus bus_;
  BackOffWait wait_;
  SpiNorHost host_;
  std::vector<uint8_t> now_, want_;  // one erase unit as the part holds it and as it must
};

}  // namespace lvdsdxe::sim
