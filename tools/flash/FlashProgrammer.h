// The tool as an SPI flash programmer on the board's part, the way a programmer clipped onto the
// chip drives it: a policy over the SPI NOR host layer that takes the whole part (every die),
// reads in long commands, erases only where bits must go back to 1 (the largest erase an aligned
// run of such units fills), programs only what differs, verifies, and reports progress. Its
// waits let virtual time pass: the operation's typical time, then status reads a sixteenth of it
// apart until twice the datasheet's maximum runs out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/Machine.h"
#include "sim/spi/FchSpiController.h"
#include "sim/spi/SpiNorHost.h"
#include "sim/spi/SpiNorPart.h"
#include "tools/common/InputError.h"
#include "tools/common/Progress.h"

namespace lvdsdxe::tool {

struct WriteOutcome {
  uint64_t erased = 0;      // bytes erased
  uint64_t programmed = 0;  // bytes in the pages programmed
  uint64_t unchanged = 0;   // bytes that already held the image and were left alone
};

// The programmer's wait: the write's typical time, then reads a sixteenth of it apart (1 us at
// least) until twice the datasheet's maximum (or the typical time, when larger) has passed.
class VirtualTimeWait final : public sim::SpiNorReadyWait {
 public:
  uint64_t Begin(uint64_t typical_ns, uint64_t max_ns) override;
  std::optional<uint64_t> Next() override;
  uint64_t waited_ns() const { return waited_ns_; }

 private:
  uint64_t limit_ns_ = 0;
  uint64_t interval_ns_ = 0;
  uint64_t waited_ns_ = 0;
};

class FlashProgrammer {
 public:
  // The bus timing is the board's SPI controller's. The part is taken as a programmer finds
  // it at power-up: 3-byte mode, die 0.
  FlashProgrammer(sim::SpiNorPart& part, sim::Machine& machine, const sim::FchSpiControllerConfig& bus);

  uint32_t capacity() const { return static_cast<uint32_t>(host_.capacity()); }
  // The host layer it drives the part through, for the protection registers' commands.
  sim::SpiNorHost& host() { return host_; }
  // The smallest erase the part has, which a range to erase must be aligned to.
  uint32_t erase_unit() const;

  void Read(uint32_t offset, std::span<uint8_t> out, const Progress& progress);
  // Erases [offset, offset + length), which must be aligned to erase_unit(); units that read
  // erased already are skipped, a whole die takes a die erase where the part has one. A range
  // that protection covers is refused before anything else, even where it reads erased.
  uint64_t Erase(uint32_t offset, uint32_t length, const Progress& progress);
  // Makes [offset, offset + data.size()) hold `data`: erase units where a bit must go back to 1
  // (keeping what they hold outside the range), program the pages that differ, then verify. The
  // protection check comes before the first erase or program, so a write that changes nothing
  // only reads.
  WriteOutcome Write(uint32_t offset, std::span<const uint8_t> data, const Progress& progress);
  // The offset of the first byte that does not read as `data`, or nullopt.
  std::optional<uint32_t> Verify(uint32_t offset, std::span<const uint8_t> data, const Progress& progress);

 private:
  // Before an operation's erases and programs: global unlock (once a session), then the
  // protection check of the range it covers (its registers read once a session).
  void PrepareWrite(uint32_t offset, uint64_t length);
  // Throws what went wrong with an operation of the host layer, `what` naming it.
  void Check(const sim::SpiNorOutcome& outcome, const std::string& what) const;
  void EraseUnits(uint32_t first, const std::vector<bool>& needed, const Progress& progress, uint64_t total);

  sim::SpiNorBus bus_;
  VirtualTimeWait wait_;
  sim::SpiNorHost host_;
};

}  // namespace lvdsdxe::tool
