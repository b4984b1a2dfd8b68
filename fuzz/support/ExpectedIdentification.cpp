/*
 * Works out, independently of the firmware, which flash part a pair of identification answers
 * stands for, then checks the firmware's globals against that result. ExpectedIdentification takes
 * the low 16 bits of the 0x9F answer as the lookup key and usually derives the capacity from the
 * byte above them. It tries the 0x90 answer after every 0x9F rule has failed.
 * IdentificationMismatch reads an image's descriptor, name buffer and part pointer, and returns an
 * empty string on agreement or a description of the first difference. The tables are constant, so
 * the only changing state is in the image, whose identification must have run before the check.
 */
#include "fuzz/support/ExpectedIdentification.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"

namespace lvdsdxe::fuzz {
namespace {

constexpr uint32_t KiB = 1024, MiB = 1024 * 1024;
// Serves both as the capacity for a code that no table lists and as the capacity an unknown part
// must leave in the descriptor.
constexpr uint32_t kDefaultSize = 32 * MiB;

// Several codes can share one size, so a row holds a list of them.
struct CodeSize {
  std::vector<uint8_t> codes;
  uint32_t size;
};

uint32_t Decode(const std::vector<CodeSize>& table, uint32_t id) {
  // The capacity code is bits 16 to 23, and the cast drops anything above. For id 0x1840EF the
  // code is 0x18, which kCapacity turns into 16 MiB.
  const uint8_t code = static_cast<uint8_t>(id >> 16);
  for (const CodeSize& row : table) {
    for (uint8_t c : row.codes) {
      if (c == code) return row.size;
    }
  }
  // An unlisted code is not an error. Code 0x19 is missing from kCapacity and so yields 32 MiB.
  return kDefaultSize;
}

// The codes from 0x10 to 0x1B are exponents of two: 0x14 is 20, and 2^20 bytes is 1 MiB. The
// others, such as 0x20 and 0x36, are aliases outside that rule.
const std::vector<CodeSize> kCapacity = {
    {{0x10}, 64 * KiB}, {{0x11}, 128 * KiB}, {{0x12}, 256 * KiB}, {{0x13}, 512 * KiB},
    {{0x14}, 1 * MiB},  {{0x15}, 2 * MiB},   {{0x16, 0x36}, 4 * MiB}, {{0x17, 0x37}, 8 * MiB},
    {{0x18, 0x38}, 16 * MiB}, {{0x1A, 0x20, 0x3A}, 64 * MiB}, {{0x1B, 0x21}, 128 * MiB},
};
// Here codes 0x12 to 0x17 stand for twice the size they have in kCapacity: 0x17 means 16 MiB
// instead of 8 MiB. Using the wrong table therefore gives a plausible but wrong power of two.
const std::vector<CodeSize> kCapacityPlusOne = {
    {{0x12}, 512 * KiB}, {{0x13}, 1 * MiB}, {{0x14}, 2 * MiB}, {{0x15, 0x46}, 4 * MiB},
    {{0x16}, 8 * MiB},   {{0x17}, 16 * MiB}, {{0x20}, 64 * MiB},
};
// These codes follow no exponent rule, so each must be listed. One that is missing would silently
// become 32 MiB.
const std::vector<CodeSize> kSstCapacity = {
    {{0x01, 0x41}, 2 * MiB}, {{0x02, 0x4A}, 4 * MiB}, {{0x43, 0x4B}, 8 * MiB},
    {{0x8C}, 256 * KiB},     {{0x8D}, 512 * KiB},     {{0x8E}, 1 * MiB},
};
const std::vector<CodeSize> kIntel = {
    {{0x11, 0x15}, 2 * MiB}, {{0x12, 0x16}, 4 * MiB}, {{0x13, 0x17}, 8 * MiB},
};

// JEDEC rows that decode with kCapacity and change nothing.
struct PlainRow {
  // Each word is the low half of the 0x9F answer with the manufacturer in its low byte, so 0x40EF
  // is manufacturer 0xEF with type 0x40.
  std::vector<uint16_t> words;
  const char* name;
};
const std::vector<PlainRow> kPlainJedecRows = {
    {{0x4001}, "Spansion 25FL(K) Series"},
    {{0x6001}, "Spansion 25FL(L) Series"},
    {{0x400B}, "XTX 25F Series"},
    {{0x600B}, "XTX 25Q Series"},
    {{0x301C, 0x311C, 0x381C, 0x701C, 0x781C}, "EON 25F/Q/S/QH/SX Series"},
    {{0x3820, 0x4120, 0x5020}, "XMC 25QU Series"},
    {{0x4020, 0x6020}, "XMC 25QH Series"},
    {{0x4320}, "XMC 25RH Series"},
    {{0x4420}, "XMC 25RU Series"},
    {{0x7020, 0x7120}, "STM/Micron/Numonyx 25PF/PX Series"},
    {{0xBA20, 0xBB20}, "Micron/Numonyx 25Q Series"},
    {{0x3037, 0x4037}, "AMIC 25L/LQ Series"},
    {{0x2085, 0x2385, 0x6385}, "PUYA 25Q/R/F Series"},
    {{0x408C, 0x418C}, "ESMT 25L QA/PA Series"},
    {{0x609D}, "ISSI 25LP Series"},
    {{0x709D}, "ISSI 25WP Series"},
    {{0x28A1}, "Fudan FM25W Series"},
    {{0x40A1}, "Fudan FM25Q Series"},
    {{0x20C2, 0x24C2, 0x25C2, 0x5EC2}, "MXIC 25L/U Series"},
    {{0x28C2}, "MXIC 25R Series"},
    {{0x75C2, 0x76C2}, "MXIC 77L/77U Series"},
    {{0x40C8, 0x60C8}, "GigaDevice 25Q Series"},
    {{0x47C8}, "GigaDevice 25B Series"},
    {{0x65C8}, "GigaDevice 55WR Series"},
    {{0x67C8}, "GigaDevice 25LB Series"},
    {{0x30EF, 0x40EF, 0x50EF, 0x60EF, 0x70EF, 0x71EF, 0x80EF}, "Winbond 25X/Q Series"},
    {{0x8AEF}, "Winbond 77Q Series"},
    {{0x32F8}, "FIDELIX 25Q Series"},
    {{0x43F8}, "FIDELIX 25M Series"},
};

ExpectedPart Jedec(const char* name, uint32_t capacity, uint32_t id) {
  // The erase opcodes and the sector size are left at ExpectedPart's own defaults. Rows that
  // differ overwrite them afterwards.
  return {.reader = Reader::kJedec, .name = name, .capacity = capacity, .jedec_id = id,
          .enable_write_status = 0x00, .page_size = 256};
}

// The JEDEC rows with their own capacity rule or template changes.
std::optional<ExpectedPart> SpecialJedecRow(uint16_t word, uint32_t id) {
  switch (word) {
    case 0x0201: {
      const uint32_t size = Decode(kCapacityPlusOne, id);
      // The decoded size alone separates the two families under this word. Id 0x200201 has code
      // 0x20, hence 64 MiB and the Cypress settings, while 0x170201 gives 16 MiB and the Spansion
      // ones.
      const bool cypress = size == 64 * MiB;
      ExpectedPart p = Jedec(cypress ? "Cypress 25FS-S Series" : "Spansion 25FL Series", size, id);
      p.sector_erase = 0xD8;
      p.block_erase = cypress ? 0xFF : 0xD8;
      // The sector size has to move together with the erase settings: 256 KiB for the large part
      // and 64 KiB for the rest.
      p.sector_size = cypress ? 0x40000 : 0x10000;
      return p;
    }
    case 0x2001:
    case 0x201C:
    case 0x2020:
    case 0x8989: {
      const char* name = word == 0x2001   ? "Spansion 25FL(P) Series"
                         : word == 0x201C ? "EON 25P Series"
                         : word == 0x2020 ? "STM/Micron/Numonyx 25P Series"
                                          : "Intel/Numonyx 25F160/320";
      ExpectedPart p = Jedec(name, Decode(word == 0x8989 ? kIntel : kCapacity, id), id);
      p.sector_erase = 0xD8;
      // One 25P size has larger sectors: id 0x182020 decodes to 16 MiB and gets 256 KiB, whereas
      // 0x172020 decodes to 8 MiB and keeps 64 KiB.
      p.sector_size = word == 0x2020 && p.capacity == 16 * MiB ? 0x40000 : 0x10000;
      return p;
    }
    case 0x8020: {
      ExpectedPart p = Jedec("STM/Numonyx 25PE Series", Decode(kCapacity, id), id);
      p.sector_erase = 0xDB;
      // The erase unit is 256 bytes here, the same as the page size that Jedec sets.
      p.sector_size = 0x100;
      return p;
    }
    case 0x377F: return Jedec("AMIC 25L Series", Decode(kCapacityPlusOne, id), id);
    case 0x9D7F: {
      ExpectedPart p = Jedec("PMC 25LV/LQ Series", Decode(kCapacityPlusOne, id), id);
      p.sector_erase = 0xD7;
      return p;
    }
    case 0x26BF: return Jedec("SST 26VF Series", Decode(kSstCapacity, id), id);
    // For this row and the two below, the word already names one exact part, so the third byte of
    // the answer is ignored.
    case 0x321F: return Jedec("ADESTO AT25SF641", 8 * MiB, id);
    case 0x421F: return Jedec("ADESTO AT25SL128A", 16 * MiB, id);
    case 0x431F: return Jedec("ADESTO AT25SL641", 8 * MiB, id);
    case 0x441F:
    case 0x451F:
    case 0x461F:
    case 0x861F:
    case 0x471F:
    case 0x481F: {
      const char* name = word == 0x441F   ? "ATMEL 26DF041/25DF041"
                         : word == 0x451F ? "ATMEL 26DF081/25DF081"
                         : word == 0x471F ? "ATMEL 26DF321/25DF321"
                         : word == 0x481F ? "ATMEL 26DF641/25DF641"
                                          : "ATMEL 26DF161/25DQ161";
      // The capacity comes from the word and not from the third byte. 0x461F and 0x861F both take
      // the final branch, 2 MiB, in step with the shared name above.
      const uint32_t size = word == 0x441F ? 512 * KiB
                            : word == 0x451F ? 1 * MiB
                            : word == 0x471F ? 4 * MiB
                            : word == 0x481F ? 8 * MiB
                                             : 2 * MiB;
      ExpectedPart p = Jedec(name, size, id);
      p.enable_write_status = 0x39;
      if (word == 0x441F) p.block_erase = 0xFF;
      return p;
    }
    // An empty result lets the caller go on to the 0x90 answer.
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<ExpectedPart> ExpectedIdentification(uint32_t answer9f, uint32_t answer90) {
  // The cast keeps the two lowest bytes, which select the row. The full answer is still passed on
  // for the capacity and the recorded id.
  const uint16_t word = static_cast<uint16_t>(answer9f);
  // SST 25VF and ESMT, read with 0x9F; the SST template programs bytewise below 8 MiB.
  if (word == 0x25BF || word == 0x208C || word == 0x218C) {
    ExpectedPart p{.reader = Reader::kSst25Vf, .name = "", .capacity = 0, .jedec_id = answer9f,
                   .enable_write_status = 0x50, .page_size = 1};
    if (word == 0x25BF) {
      p.name = "SST 25VF Series";
      p.capacity = Decode(kSstCapacity, answer9f);
      // Code 0x4B gives 8 MiB and thus 256-byte pages, while 0x4A gives 4 MiB and stays at one
      // byte. An unlisted code also gets 256, because it decodes to 32 MiB.
      if (p.capacity >= 8 * MiB) p.page_size = 256;
    } else {
      p.name = word == 0x208C ? "ESMT 25L T Series" : "ESMT 25L B Series";
      p.capacity = Decode(kCapacity, answer9f);
      if (word == 0x218C) p.enable_write_status = 0x00;
    }
    return p;
  }
  for (const PlainRow& row : kPlainJedecRows) {
    for (uint16_t w : row.words) {
      // The first matching word ends the search, so a word placed in this table would hide a case
      // for it in SpecialJedecRow.
      if (w == word) return Jedec(row.name, Decode(kCapacity, answer9f), answer9f);
    }
  }
  if (auto p = SpecialJedecRow(word, answer9f)) return p;
  // SST 25LF, read with 0x90.
  const uint16_t word90 = static_cast<uint16_t>(answer90);
  if (word90 == 0x44BF || word90 == 0x80BF) {
    // The 0x90 word fixes the capacity as well as the name, and the recorded id is the 0x90 answer
    // instead of the 0x9F one.
    return ExpectedPart{.reader = Reader::kSst25Lf, .name = word90 == 0x44BF ? "SST 25LF040" : "SST 25LF080",
                        .capacity = word90 == 0x44BF ? 512 * KiB : 1 * MiB, .jedec_id = answer90,
                        .enable_write_status = 0x50, .page_size = 1};
  }
  return std::nullopt;
}

std::string IdentificationMismatch(const sim::FirmwareImage& image, const std::optional<ExpectedPart>& expected) {
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  const CHAR8* buffer = *IMAGE_SYMBOL(image, gFlashPartName);
  const FlashPart* part = *IMAGE_SYMBOL(image, gFlashPart);
  // The bounded length keeps the read inside the buffer even when the firmware left no terminator.
  const std::string name(buffer, strnlen(buffer, kFlashPartNameBytes));
  if (!expected) {
    if (part != nullptr) return fmt::format("recognised as \"{}\", expected unknown", name);
    // An unrecognised part must leave everything neutral: no name pointer, a zero id, the 32 MiB
    // default and an empty name buffer.
    if (d.Part.Name != nullptr || d.JedecId != 0 || d.Capacity != kDefaultSize || !name.empty()) {
      return "an unknown part changed the descriptor or the name";
    }
    return "";
  }
  // The published pointer must be the Part member inside the image's own descriptor. A non-null
  // pointer to anything else also counts as not recognised.
  if (part != &IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part) {
    return fmt::format("not recognised, expected \"{}\"", expected->name);
  }
  // A length equal to the buffer size means that strnlen found no terminator.
  if (name.size() > kFlashPartNameBytes - 1) return "the name fills the whole buffer";
  // Equal text is not enough: the descriptor must also point at the image's name buffer itself.
  if (name != expected->name || d.Part.Name != buffer) {
    return fmt::format("name \"{}\", expected \"{}\"", name, expected->name);
  }
  if (!std::has_single_bit(d.Capacity) || d.Capacity != expected->capacity) {
    return fmt::format("capacity {:#x}, expected {:#x}", d.Capacity, expected->capacity);
  }
  // The low half of the id is kept a second time in gFlashIdWord, and both copies have to agree
  // with the expected id.
  if (d.JedecId != expected->jedec_id || *IMAGE_SYMBOL(image, gFlashIdWord) != (expected->jedec_id & 0xFFFF)) {
    return fmt::format("JedecId {:#x}, expected {:#x}", d.JedecId, expected->jedec_id);
  }
  const SpiCommandSet& set = d.CommandSet;
  const uint8_t read_id = expected->reader == Reader::kSst25Lf ? 0x90 : 0x9F;
  if (set.ReadId.Opcode != read_id || set.SectorErase.Opcode != expected->sector_erase ||
      set.BlockErase.Opcode != expected->block_erase ||
      set.EnableWriteStatus.Opcode != expected->enable_write_status) {
    return fmt::format("opcodes id {:#x} sector {:#x} block {:#x} status enable {:#x}", set.ReadId.Opcode,
                       set.SectorErase.Opcode, set.BlockErase.Opcode, set.EnableWriteStatus.Opcode);
  }
  const uint32_t page = set.PageSize, sector = set.SectorSize;
  // Page and sector size are held in the command set and again in Part, so a part that updates
  // just one of the two is caught here.
  if (page != expected->page_size || sector != expected->sector_size || d.Part.PageSize != page ||
      d.Part.SectorSize != sector) {
    return fmt::format("page size {} sector size {}, expected {} and {}", page, sector, expected->page_size,
                       expected->sector_size);
  }
  return "";
}

}  // namespace lvdsdxe::fuzz
