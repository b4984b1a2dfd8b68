// What a part's protection registers say is protected, decoded as a host reads them: the
// block-protect bits of the status word (status register 1 in bits 0-7, the second register in
// bits 8-15) after the part's datasheet layout, on Atmel parts the state of the sectors that
// status register 1 shows (none, some or all protected), each sector read by 0x3C when some are,
// and on SST 26VF parts the block protection register's lock bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim {

// Bytes [first, first + length) of a die; length 0: nothing.
struct SpiNorRange {
  uint64_t first = 0;
  uint64_t length = 0;
  bool empty() const { return length == 0; }
  bool Overlaps(uint64_t at, uint64_t size) const { return size != 0 && at < first + length && first < at + size; }
  bool operator==(const SpiNorRange&) const = default;
};

// The status registers as read: register 1, and the second register where the part's
// protection layout has bits there and the part has a read for it.
struct SpiNorStatusWord {
  uint8_t status1 = 0;
  std::optional<uint8_t> register2;
  uint16_t word() const { return static_cast<uint16_t>(status1 | register2.value_or(0) << 8); }
};

struct SpiNorProtection {
  SpiNorStatusWord status;
  SpiNorRange range;          // the protected run of the die
  bool some_sectors = false;  // Atmel: some sectors protected, which ones only their reads say;
                              // the host puts the first it finds in the range it checks in `range`
  // SST 26VF: the block protection register as read (highest byte first), and the merged runs of
  // blocks its write-lock and read-lock bits lock; a host puts the write-locked run it finds in
  // the range it checks in `range`.
  std::vector<uint8_t> block_protection{};
  std::vector<SpiNorRange> write_locked{};
  std::vector<SpiNorRange> read_locked{};
};

// Whether a host must read the second register to decode the part's protection.
bool ProtectionUsesRegister2(const FlashPartDatasheet& part);

// The protection that `status` shows on a die of `part`.
SpiNorProtection DecodeProtection(const FlashPartDatasheet& part, const SpiNorStatusWord& status);

// The lock runs of a block protection register (highest byte first) of `part` into `protection`.
void DecodeBlockProtection(const FlashPartDatasheet& part, std::span<const uint8_t> bpr, SpiNorProtection& protection);

// The block protection register that write-locks exactly the blocks that meet `wanted` (the
// whole part when it is empty), read-locks as in `current`, and the run those blocks make.
struct SpiNorBlockProtectionChoice {
  std::vector<uint8_t> bpr;
  SpiNorRange range;
};
SpiNorBlockProtectionChoice CoveringBlockProtection(const FlashPartDatasheet& part, std::span<const uint8_t> current,
                                                    SpiNorRange wanted);

// "the status register reads 0x1C, whose block protection covers 0x0-0xFFFFFF" (SST 26VF: "the
// block protection register reads 0x..., which write-locks ..."), as a report says why a write
// was refused; `die_base` places the die's range in the part.
std::string DescribeProtection(const SpiNorProtection& protection, uint64_t die_base = 0);

// The status-word bits of the part's block protection that a status write sets: block protect,
// top/bottom, sector and complement bits within status_writable, and within register 1 alone
// when the status write takes one byte.
uint16_t WritableProtectionBits(const FlashPartDatasheet& part);

// A range the block protection can express, and a status word that gives it: `current` with
// its writable protection bits replaced.
struct SpiNorProtectionChoice {
  uint16_t word = 0;
  SpiNorRange range;
};

// Every distinct range the writable protection bits give, starting from `current` (bits the
// host cannot write keep their value), the empty range first; fewest bits set win for a range.
std::vector<SpiNorProtectionChoice> ProtectionChoices(const FlashPartDatasheet& part, uint16_t current);

// The smallest of the choices that covers all of `wanted`; nullopt when none does. Protection
// never covers less than asked.
std::optional<SpiNorProtectionChoice> CoveringProtection(const FlashPartDatasheet& part, uint16_t current,
                                                         SpiNorRange wanted);

// "0x1000-0x1FFF"
std::string RangeText(uint64_t first, uint64_t length);
// "0x0-0x7FFF, 0x10000-0x1FFFF", or "nothing".
std::string RunsText(const std::vector<SpiNorRange>& runs);

}  // namespace lvdsdxe::sim
