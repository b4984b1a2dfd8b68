// The tool as an SPI flash programmer on the board's part, the way a programmer clipped onto the
// chip drives it: its own commands on the bus (whole pages, long reads), erases only where bits
// must go back to 1, and waits that let virtual time pass: the operation's typical time, then
// status reads a sixteenth of it apart until twice the datasheet's maximum runs out. Every
// command reaches the part through SpiNorPart::Transfer, so the part's counts and sink see it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/Machine.h"
#include "sim/spi/FchSpiController.h"
#include "sim/spi/SpiNorPart.h"
#include "tools/common/InputError.h"
#include "tools/common/Progress.h"

namespace lvdsdxe::tool {

struct WriteOutcome {
  uint64_t erased = 0;      // bytes erased
  uint64_t programmed = 0;  // bytes in the pages programmed
  uint64_t unchanged = 0;   // bytes that already held the image and were left alone
};

class FlashProgrammer {
 public:
  // The bus timing is the board's SPI controller's.
  FlashProgrammer(sim::SpiNorPart& part, sim::Machine& machine, const sim::FchSpiControllerConfig& bus);

  uint32_t capacity() const { return part_.datasheet().capacity; }
  // The smallest erase the part has, which a range to erase must be aligned to.
  uint32_t erase_unit() const;

  void Read(uint32_t offset, std::span<uint8_t> out, const Progress& progress);
  // Erases [offset, offset + length), which must be aligned to erase_unit(); units that read
  // erased already are skipped, the whole part takes a chip erase where the part has one.
  uint64_t Erase(uint32_t offset, uint32_t length, const Progress& progress);
  // Makes [offset, offset + data.size()) hold `data`: erase units where a bit must go back to 1
  // (keeping what they hold outside the range), program the pages that differ, then verify.
  WriteOutcome Write(uint32_t offset, std::span<const uint8_t> data, const Progress& progress);
  // The offset of the first byte that does not read as `data`, or nullopt.
  std::optional<uint32_t> Verify(uint32_t offset, std::span<const uint8_t> data, const Progress& progress);

 private:
  struct EraseOption {
    uint8_t opcode;
    uint32_t size;  // 0: the whole part
    bool four_byte;  // takes 4 address bytes whatever the mode
    uint64_t typical_ns;
    uint64_t max_ns;
  };

  std::vector<uint8_t> Command(uint8_t opcode, std::span<const uint8_t> sent, size_t receive_count);
  std::vector<uint8_t> Addressed(uint8_t opcode, uint32_t address, bool four_byte, std::span<const uint8_t> data,
                                 size_t receive_count);
  uint8_t Status();
  void PrepareAddressing();
  void PrepareWrite(uint32_t offset, uint64_t length);
  void WriteEnable();
  void WaitReady(uint64_t typical_ns, uint64_t max_ns, const std::string& what);
  void EraseUnit(const EraseOption& erase, uint32_t offset);
  void ProgramPage(uint32_t offset, std::span<const uint8_t> data);
  std::vector<bool> UnitsToErase(uint32_t first, std::span<const uint8_t> wanted);
  void EraseUnits(uint32_t first, const std::vector<bool>& needed, const Progress& progress, uint64_t total);

  sim::SpiNorPart& part_;
  sim::Machine& machine_;
  sim::FchSpiControllerConfig bus_;
  std::vector<EraseOption> erases_;  // largest first; the chip erase, if any, apart
  std::optional<EraseOption> chip_erase_;
  bool four_byte_ = false;         // addresses take 4 bytes
  bool four_byte_opcodes_ = false;  // through 0x13, 0x12 and the 4-byte erases
  bool prepared_ = false;
  bool unlocked_ = false;
};

}  // namespace lvdsdxe::tool
