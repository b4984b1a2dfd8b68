/*
 * Turns status words and block protection register images into the address ranges they protect,
 * and searches the other way for a setting that covers a wanted range. BlockProtection decodes one
 * word; ProtectionChoices runs it over the words the writable bits can form, and
 * CoveringProtection takes the first choice that fits. The register functions walk the blocks of
 * BprLayout instead. Nothing here keeps state or sends commands, and only DescribeProtection adds
 * a die's base to the addresses.
 */
#include "sim/spi/SpiNorProtection.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "sim/spi/BlockProtectionRegister.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint64_t kSecSector = 4096;
constexpr uint64_t kSecLargest = 32 * 1024;

// The block-protect value: the layout's bits of the word, lowest first.
unsigned ProtectValue(uint16_t bits, uint16_t word, unsigned& width) {
  unsigned value = 0;
  width = 0;
  for (unsigned bit = 0; bit < 16; ++bit) {
    if ((bits >> bit & 1) == 0) continue;
    // Packs scattered bits together: bits 0x1C with word 0x14 give value 5 and width 3.
    value |= (word >> bit & 1u) << width++;
  }
  return value;
}

SpiNorRange BlockProtection(const BlockProtect& layout, uint64_t capacity, uint16_t word) {
  unsigned width = 0;
  const unsigned value = ProtectValue(layout.bits, word, width);
  uint64_t size = 0;
  if (value == 0) {
    size = 0;
  } else if (layout.sector_bit != 0 && (word & layout.sector_bit) != 0) {
    // With the sector bit set, sizes double from 4 KiB and stop at 32 KiB: of three bits, value 2
    // gives 8 KiB, 4 to 6 give 32 KiB, and 7 (all ones) the whole part.
    size = value == (1u << width) - 1 ? capacity : std::min(kSecSector << (value - 1), kSecLargest);
  } else if (layout.unit == 0 || value - 1 >= 32) {
    size = capacity;
  } else {
    // Each step doubles the unit: 64 KiB with value 3 protects 256 KiB. The cap at capacity keeps
    // capacity - size below from wrapping.
    size = std::min(capacity, uint64_t{layout.unit} << (value - 1));
  }
  const bool bottom = layout.bottom_bit != 0 && (word & layout.bottom_bit) != 0;
  SpiNorRange run = bottom ? SpiNorRange{0, size} : SpiNorRange{capacity - size, size};
  // An empty run at the top would start at capacity; returning the default range makes all empty
  // results equal when ProtectionChoices compares them.
  if (layout.complement_bit == 0 || (word & layout.complement_bit) == 0) return run.empty() ? SpiNorRange{} : run;
  // The complement of a run at one end is the run at the other end.
  if (run.empty()) return {0, capacity};
  if (run.length == capacity) return {};
  return bottom ? SpiNorRange{size, capacity - size} : SpiNorRange{0, capacity - size};
}

// A block joins the last run when it follows it.
void AddRun(std::vector<SpiNorRange>& runs, uint64_t first, uint64_t length) {
  // Only the last run is looked at, so blocks must come in ascending address order to merge.
  if (!runs.empty() && runs.back().first + runs.back().length == first) {
    runs.back().length += length;
  } else {
    runs.push_back({first, length});
  }
}

}  // namespace

bool ProtectionUsesRegister2(const FlashPartDatasheet& part) {
  const BlockProtect& p = part.protect;
  return part.sector_protect_unit == 0 && part.read_register2 != 0 &&
         ((p.bits | p.bottom_bit | p.sector_bit | p.complement_bit) & 0xFF00) != 0;
}

SpiNorProtection DecodeProtection(const FlashPartDatasheet& part, const SpiNorStatusWord& status) {
  SpiNorProtection protection;
  protection.status = status;
  if (part.sector_protect_unit != 0) {
    // The status bits tell only none, some or all; for some, the range is not set here, because
    // the register doesn't say which sectors.
    const uint8_t state = status.status1 & spi_opcode::kAtmelSwpBits;
    if (state == spi_opcode::kAtmelAllProtected) protection.range = {0, part.capacity};
    protection.some_sectors = state != 0 && state != spi_opcode::kAtmelAllProtected;
    return protection;
  }
  protection.range = BlockProtection(part.protect, part.capacity, status.word());
  return protection;
}

uint16_t WritableProtectionBits(const FlashPartDatasheet& part) {
  if (part.sector_protect_unit != 0) return 0;
  const BlockProtect& p = part.protect;
  // With fewer than two status registers the high byte can't be written, so its bits drop out.
  const uint16_t writable = part.status_registers >= 2 ? part.status_writable : part.status_writable & 0x00FF;
  return (p.bits | p.bottom_bit | p.sector_bit | p.complement_bit) & writable;
}

std::vector<SpiNorProtectionChoice> ProtectionChoices(const FlashPartDatasheet& part, uint16_t current) {
  const uint16_t mask = WritableProtectionBits(part);
  std::vector<uint16_t> words;
  // Every subset of the mask (a handful of bits), fewest bits first so the plainest word wins.
  for (uint16_t subset = mask;; subset = static_cast<uint16_t>((subset - 1) & mask)) {
    // Subtracting 1 and masking steps down through the subsets: mask 0x2C gives 0x2C, 0x28, 0x24,
    // 0x20, 0x0C, 0x08, 0x04, 0. Bits outside the mask keep their current value.
    words.push_back(static_cast<uint16_t>((current & ~mask) | subset));
    // Tested after the push so that 0 is included; one more step would wrap back to the full mask.
    if (subset == 0) break;
  }
  // A plain run before a complemented one, then fewest bits first.
  const uint16_t complement = part.protect.complement_bit;
  std::ranges::stable_sort(words, {}, [complement](uint16_t word) {
    return ((word & complement) != 0 ? 16 : 0) + std::popcount(word);
  });
  std::vector<SpiNorProtectionChoice> choices;
  for (const uint16_t word : words) {
    const SpiNorRange range = BlockProtection(part.protect, part.capacity, word);
    // Several words can give the same range; the first in the sorted order stands for it.
    if (std::ranges::none_of(choices, [&](const SpiNorProtectionChoice& c) { return c.range == range; })) {
      choices.push_back({word, range});
    }
  }
  // Smallest range first, so CoveringProtection's first match is also the tightest.
  std::ranges::stable_sort(choices, {}, [](const SpiNorProtectionChoice& c) { return c.range.length; });
  return choices;
}

std::optional<SpiNorProtectionChoice> CoveringProtection(const FlashPartDatasheet& part, uint16_t current,
                                                         SpiNorRange wanted) {
  for (const SpiNorProtectionChoice& choice : ProtectionChoices(part, current)) {
    const SpiNorRange& r = choice.range;
    // An empty wish matches only a choice that protects nothing.
    if (wanted.empty() ? r.empty() : r.first <= wanted.first && wanted.first + wanted.length <= r.first + r.length) {
      return choice;
    }
  }
  return std::nullopt;
}

void DecodeBlockProtection(const FlashPartDatasheet& part, std::span<const uint8_t> bpr, SpiNorProtection& protection) {
  protection.block_protection.assign(bpr.begin(), bpr.end());
  // The run lists are rebuilt from scratch, so a reused object keeps no old locks.
  protection.write_locked.clear();
  protection.read_locked.clear();
  for (const BprBlock& block : BprLayout(part)) {
    if (BprBit(bpr, block.write_lock)) AddRun(protection.write_locked, block.first, block.length);
    if (block.read_lock && BprBit(bpr, *block.read_lock)) AddRun(protection.read_locked, block.first, block.length);
  }
}

SpiNorBlockProtectionChoice CoveringBlockProtection(const FlashPartDatasheet& part, std::span<const uint8_t> current,
                                                    SpiNorRange wanted) {
  // Empty means the whole part here, whereas CoveringProtection takes it as no protection.
  if (wanted.empty()) wanted = {0, part.capacity};
  SpiNorBlockProtectionChoice choice{{current.begin(), current.end()}, {}};
  std::vector<SpiNorRange> runs;
  for (const BprBlock& block : BprLayout(part)) {
    const bool lock = wanted.Overlaps(block.first, block.length);
    // Blocks outside the wanted range are unlocked too; read-lock bits stay as in the current
    // register.
    SetBprBit(choice.bpr, block.write_lock, lock);
    if (lock) AddRun(runs, block.first, block.length);
  }
  // Whole blocks are locked, so this range can be wider than the one wanted.
  if (!runs.empty()) choice.range = runs.front();
  return choice;
}

std::string RangeText(uint64_t first, uint64_t length) {
  // The end is inclusive: 0x7C0000 with length 0x40000 prints 0x7C0000-0x7FFFFF. The length must
  // be at least 1.
  return fmt::format("0x{:X}-0x{:X}", first, first + length - 1);
}

std::string RunsText(const std::vector<SpiNorRange>& runs) {
  if (runs.empty()) return "nothing";
  std::string text;
  for (const SpiNorRange& run : runs) text += (text.empty() ? "" : ", ") + RangeText(run.first, run.length);
  return text;
}

std::string DescribeProtection(const SpiNorProtection& protection, uint64_t die_base) {
  // A filled register image takes precedence over the status word.
  if (!protection.block_protection.empty()) {
    std::vector<SpiNorRange> runs = protection.write_locked;
    for (SpiNorRange& run : runs) run.first += die_base;
    return fmt::format("the block protection register reads 0x{:02X}, which write-locks {}",
                       fmt::join(protection.block_protection, ""), RunsText(runs));
  }
  std::string registers = fmt::format("the status register reads 0x{:02X}", protection.status.status1);
  if (protection.status.register2.value_or(0) != 0) {
    registers += fmt::format(" and the second 0x{:02X}", *protection.status.register2);
  }
  if (protection.some_sectors) {
    return fmt::format("{}: some sectors protected, {} among them", registers,
                       RangeText(die_base + protection.range.first, protection.range.length));
  }
  return fmt::format("{}, whose block protection covers {}", registers,
                     RangeText(die_base + protection.range.first, protection.range.length));
}

}  // namespace lvdsdxe::sim
