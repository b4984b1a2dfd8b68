#include "tests/support/ExpectedIdentification.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <variant>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"

namespace lvdsdxe::test {
namespace {

constexpr uint32_t KiB = 1024, MiB = 1024 * 1024;
constexpr uint32_t kDefaultSize = 32 * MiB;  // what every decoder gives for a code it does not list
constexpr size_t kNameBufferBytes = 48;     // the part name's buffer, zero-filled behind the name

struct CodeSize {
  std::vector<uint8_t> codes;
  uint32_t size;
};
struct Decoder {
  std::vector<CodeSize> codes;  // the first that lists the code gives the size
  uint32_t unlisted = kDefaultSize;
};

const std::vector<CodeSize> kJedecCodes = {
    {{0x10}, 64 * KiB}, {{0x11}, 128 * KiB}, {{0x12}, 256 * KiB}, {{0x13}, 512 * KiB},
    {{0x14}, 1 * MiB},  {{0x15}, 2 * MiB},   {{0x16, 0x36}, 4 * MiB}, {{0x17, 0x37}, 8 * MiB},
    {{0x18, 0x38}, 16 * MiB}, {{0x1A, 0x20, 0x3A}, 64 * MiB}, {{0x1B, 0x21}, 128 * MiB},
};
const std::vector<CodeSize> kSstCodes = {
    {{0x01, 0x41}, 2 * MiB}, {{0x02, 0x4A}, 4 * MiB}, {{0x43, 0x4B}, 8 * MiB},
    {{0x8C}, 256 * KiB},     {{0x8D}, 512 * KiB},     {{0x8E}, 1 * MiB},
};
std::vector<CodeSize> Before(std::vector<CodeSize> first, const std::vector<CodeSize>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const Decoder kCapacity = {kJedecCodes};
const Decoder kCapacityPlusOne = {{
    {{0x12}, 512 * KiB}, {{0x13}, 1 * MiB}, {{0x14}, 2 * MiB}, {{0x15, 0x46}, 4 * MiB},
    {{0x16}, 8 * MiB},   {{0x17}, 16 * MiB}, {{0x20}, 64 * MiB},
}};
const Decoder kSstCapacity = {kSstCodes};
const Decoder kIntel = {{
    {{0x11, 0x15}, 2 * MiB}, {{0x12, 0x16}, 4 * MiB}, {{0x13, 0x17}, 8 * MiB},
}};
// MX25U/MX66U: log2 of the size plus 0x20 (Linux spi-nor macronix and flashrom's ids agree).
const Decoder kMacronixLowVoltage = {Before({{{0x34}, 1 * MiB}, {{0x35}, 2 * MiB}, {{0x39}, 32 * MiB},
                                             {{0x3B}, 128 * MiB}, {{0x3C}, 256 * MiB}}, kJedecCodes)};
// SST25WF512/010/020/040/080 answer 01 to 05 (Linux spi-nor sst and flashrom agree).
const Decoder kSst25 = {Before({{{0x01}, 64 * KiB}, {{0x02}, 128 * KiB}, {{0x03}, 256 * KiB},
                                {{0x04}, 512 * KiB}, {{0x05}, 1 * MiB}}, kSstCodes)};
// SST26VF032B answers 42 (Linux spi-nor sst and flashrom), 26WF016B 51, 26WF080B 58.
const Decoder kSst26 = {Before({{{0x42}, 4 * MiB}, {{0x51}, 2 * MiB}, {{0x58}, 1 * MiB}}, kSstCodes)};
// Id types 0x42 and 0x43: Adesto AT25SL321/128A/641 by their capacity codes, Atmel
// AT25DF011/021/021A by 00 and 01 (flashrom's ids); any other code the row's fixed size.
const Decoder kAtmel42 = {{{{0x00}, 128 * KiB}, {{0x16}, 4 * MiB}, {{0x18}, 16 * MiB}}, 16 * MiB};
const Decoder kAtmel43 = {{{{0x00, 0x01}, 256 * KiB}, {{0x17}, 8 * MiB}}, 8 * MiB};
// AMIC A25L-P: 7F 37 20 and then this code (flashrom's ids; 25 is the A25L16PT).
const Decoder kAmicFourthByte = {{{{0x13}, 512 * KiB}, {{0x14}, 1 * MiB}, {{0x15, 0x25}, 2 * MiB}}, 0};

uint32_t DecodeCode(const Decoder& decoder, uint8_t code) {
  for (const CodeSize& row : decoder.codes) {
    if (std::ranges::find(row.codes, code) != row.codes.end()) return row.size;
  }
  return decoder.unlisted;
}
uint32_t Decode(const Decoder& decoder, uint32_t id) { return DecodeCode(decoder, static_cast<uint8_t>(id >> 16)); }

// The template members a row sets; the others keep the template's value.
struct Changes {
  std::optional<uint8_t> sector_erase = {};
  std::optional<uint8_t> block_erase = {};
  std::optional<uint8_t> enable_write_status = {};
  std::optional<uint32_t> sector_size = {};
  std::optional<uint32_t> page_size = {};
};

// A row whose name or changes depend on the size it decodes: these apply instead of the row's
// own at exactly `size` (or at `size` and above).
struct AtSize {
  uint32_t size;
  bool and_above = false;
  const char* name = nullptr;  // nullptr: the row's own
  // Replaces the row's changes as a whole and is not merged with them, so a value needed in both
  // must be repeated, as sector_erase 0xD8 is in the 25FS-S entry.
  Changes changes = {};
};

// Rows that read six bytes of the 0x9F answer (at the row's size only, when one is given).
struct LongId {
  std::optional<uint32_t> at_size = std::nullopt;
  // Spansion: bytes 3 and 4 are the ID-CFI length (4D, or 03) and the sector architecture, 00
  // for uniform 256 KiB sectors, which these changes then follow.
  std::optional<Changes> uniform_sectors = std::nullopt;
  // AMIC: with bytes 0 and 2 7F and 20, the capacity by byte 3 (0 where it lists none: the
  // row's own).
  const Decoder* fourth_byte = nullptr;
};

struct Row {
  Reader reader;
  std::vector<uint16_t> words;
  const char* name;
  std::variant<const Decoder*, uint32_t> capacity;  // a decoder, or a fixed size
  Changes changes = {};
  std::optional<AtSize> at_size = std::nullopt;
  std::optional<LongId> long_id = std::nullopt;
};

const Changes kSectorErase64K = {.sector_erase = 0xD8, .sector_size = 0x10000};
const Changes kUniform256K = {.sector_erase = 0xD8, .block_erase = 0xFF, .sector_size = 0x40000};
const Changes kEnableWriteStatus39 = {.enable_write_status = 0x39};

const std::vector<Row> kRows = {
    // Read with 0x9F, the SST 25VF template.
    {Reader::kSst25Vf, {0x25BF}, "SST 25VF Series", &kSst25, {},
     AtSize{.size = 8 * MiB, .and_above = true, .changes = {.page_size = 256}}},
    {Reader::kSst25Vf, {0x208C}, "ESMT 25L T Series", &kCapacity},
    {Reader::kSst25Vf, {0x218C}, "ESMT 25L B Series", &kCapacity, {.enable_write_status = 0x00}},
    // Read with 0x9F, the JEDEC template: capacity by the standard decoder, nothing changed.
    {Reader::kJedec, {0x4001}, "Spansion 25FL(K) Series", &kCapacity},
    {Reader::kJedec, {0x6001}, "Spansion 25FL(L) Series", &kCapacity},
    {Reader::kJedec, {0x400B}, "XTX 25F Series", &kCapacity},
    {Reader::kJedec, {0x600B}, "XTX 25Q Series", &kCapacity},
    {Reader::kJedec, {0x301C, 0x311C, 0x381C, 0x701C, 0x781C}, "EON 25F/Q/S/QH/SX Series", &kCapacity},
    {Reader::kJedec, {0x3820, 0x4120, 0x5020}, "XMC 25QU Series", &kCapacity},
    {Reader::kJedec, {0x4020, 0x6020}, "XMC 25QH Series", &kCapacity},
    {Reader::kJedec, {0x4320}, "XMC 25RH Series", &kCapacity},
    {Reader::kJedec, {0x4420}, "XMC 25RU Series", &kCapacity},
    {Reader::kJedec, {0x7020, 0x7120}, "STM/Micron/Numonyx 25PF/PX Series", &kCapacity},
    {Reader::kJedec, {0xBA20, 0xBB20}, "Micron/Numonyx 25Q Series", &kCapacity},
    {Reader::kJedec, {0x3037, 0x4037}, "AMIC 25L/LQ Series", &kCapacity},
    {Reader::kJedec, {0x2085, 0x2385, 0x6385}, "PUYA 25Q/R/F Series", &kCapacity},
    {Reader::kJedec, {0x408C, 0x418C}, "ESMT 25L QA/PA Series", &kCapacity},
    {Reader::kJedec, {0x609D}, "ISSI 25LP Series", &kCapacity},
    {Reader::kJedec, {0x709D}, "ISSI 25WP Series", &kCapacity},
    {Reader::kJedec, {0x28A1}, "Fudan FM25W Series", &kCapacity},
    {Reader::kJedec, {0x40A1}, "Fudan FM25Q Series", &kCapacity},
    {Reader::kJedec, {0x20C2, 0x24C2, 0x5EC2}, "MXIC 25L/U Series", &kCapacity},
    {Reader::kJedec, {0x25C2}, "MXIC 25L/U Series", &kMacronixLowVoltage},
    {Reader::kJedec, {0x28C2}, "MXIC 25R Series", &kCapacity},
    {Reader::kJedec, {0x75C2, 0x76C2}, "MXIC 77L/77U Series", &kCapacity},
    {Reader::kJedec, {0x40C8, 0x60C8}, "GigaDevice 25Q Series", &kCapacity},
    {Reader::kJedec, {0x47C8}, "GigaDevice 25B Series", &kCapacity},
    {Reader::kJedec, {0x65C8}, "GigaDevice 55WR Series", &kCapacity},
    {Reader::kJedec, {0x67C8}, "GigaDevice 25LB Series", &kCapacity},
    {Reader::kJedec, {0x30EF, 0x40EF, 0x50EF, 0x60EF, 0x70EF, 0x71EF, 0x80EF}, "Winbond 25X/Q Series", &kCapacity},
    {Reader::kJedec, {0x8AEF}, "Winbond 77Q Series", &kCapacity},
    {Reader::kJedec, {0x32F8}, "FIDELIX 25Q Series", &kCapacity},
    {Reader::kJedec, {0x43F8}, "FIDELIX 25M Series", &kCapacity},
    // The JEDEC rows with their own capacity rule or changes to the template.
    {Reader::kJedec, {0x0201}, "Spansion 25FL Series", &kCapacityPlusOne, kSectorErase64K,
     AtSize{.size = 64 * MiB, .name = "Cypress 25FS-S Series",
            .changes = kUniform256K},
     LongId{.at_size = 32 * MiB, .uniform_sectors = kUniform256K}},
    {Reader::kJedec, {0x2001}, "Spansion 25FL(P) Series", &kCapacity, kSectorErase64K, std::nullopt,
     LongId{.uniform_sectors = kUniform256K}},
    {Reader::kJedec, {0x201C}, "EON 25P Series", &kCapacity, kSectorErase64K},
    {Reader::kJedec, {0x2020}, "STM/Micron/Numonyx 25P Series", &kCapacity, kSectorErase64K,
     AtSize{.size = 16 * MiB, .changes = {.sector_erase = 0xD8, .sector_size = 0x40000}}},
    {Reader::kJedec, {0x8020}, "STM/Numonyx 25PE Series", &kCapacity, {.sector_erase = 0xDB, .sector_size = 0x100}},
    {Reader::kJedec, {0x8989}, "Intel/Numonyx 25F160/320", &kIntel, kSectorErase64K},
    {Reader::kJedec, {0x377F}, "AMIC 25L Series", &kCapacityPlusOne, {}, std::nullopt,
     LongId{.fourth_byte = &kAmicFourthByte}},
    {Reader::kJedec, {0x9D7F}, "PMC 25LV/LQ Series", &kCapacityPlusOne, {.sector_erase = 0xD7}},
    {Reader::kJedec, {0x26BF}, "SST 26VF Series", &kSst26},
    {Reader::kJedec, {0x321F}, "ADESTO AT25SF641", 8 * MiB},
    {Reader::kJedec, {0x421F}, "ADESTO AT25SL128A", &kAtmel42},
    {Reader::kJedec, {0x431F}, "ADESTO AT25SL641", &kAtmel43},
    {Reader::kJedec, {0x441F}, "ATMEL 26DF041/25DF041", 512 * KiB, {.block_erase = 0xFF, .enable_write_status = 0x39}},
    {Reader::kJedec, {0x451F}, "ATMEL 26DF081/25DF081", 1 * MiB, kEnableWriteStatus39},
    {Reader::kJedec, {0x461F, 0x861F}, "ATMEL 26DF161/25DQ161", 2 * MiB, kEnableWriteStatus39},
    {Reader::kJedec, {0x471F}, "ATMEL 26DF321/25DF321", 4 * MiB, kEnableWriteStatus39},
    {Reader::kJedec, {0x481F}, "ATMEL 26DF641/25DF641", 8 * MiB, kEnableWriteStatus39},
    // Read with 0x90, the SST 25LF template.
    {Reader::kSst25Lf, {0x44BF}, "SST 25LF040", 512 * KiB},
    {Reader::kSst25Lf, {0x80BF}, "SST 25LF080", 1 * MiB},
};

// The three templates as loaded: the JEDEC one programs pages of 256 bytes and has no
// status-write enable; both SST ones program bytewise behind the 0x50 enable.
ExpectedPart FromTemplate(Reader reader) {
  // Expect fills in the name, capacity and id afterwards. The erase opcodes and sector size come
  // from the default initialisers of ExpectedPart.
  return {.reader = reader, .name = "", .capacity = 0, .jedec_id = 0,
          .enable_write_status = static_cast<uint8_t>(reader == Reader::kJedec ? 0x00 : 0x50),
          .page_size = reader == Reader::kJedec ? 256u : 1u};
}

void Apply(const Changes& changes, ExpectedPart& part) {
  // Tests whether a member is set, not whether it is nonzero: the ESMT 25L B row sets 0x00 to
  // remove the 0x50 enable of its template.
  if (changes.sector_erase) part.sector_erase = *changes.sector_erase;
  if (changes.block_erase) part.block_erase = *changes.block_erase;
  if (changes.enable_write_status) part.enable_write_status = *changes.enable_write_status;
  if (changes.sector_size) part.sector_size = *changes.sector_size;
  if (changes.page_size) part.page_size = *changes.page_size;
}

const Row* RowOf(Reader reader, uint16_t word) {
  for (const Row& row : kRows) {
    // Comparing the reader too keeps 0x80BF, listed for 0x90, from matching an answer to 0x9F.
    if (row.reader == reader && std::ranges::find(row.words, word) != row.words.end()) return &row;
  }
  return nullptr;
}

ExpectedPart Expect(const Row& row, uint32_t id, const uint8_t (&long9f)[6]) {
  ExpectedPart part = FromTemplate(row.reader);
  part.jedec_id = id;
  part.capacity = std::holds_alternative<uint32_t>(row.capacity) ? std::get<uint32_t>(row.capacity)
                                                                   : Decode(*std::get<const Decoder*>(row.capacity), id);
  part.name = row.name;
  const bool at_size = row.at_size && (row.at_size->and_above ? part.capacity >= row.at_size->size
                                                              : part.capacity == row.at_size->size);
  Apply(at_size ? row.at_size->changes : row.changes, part);
  if (at_size && row.at_size->name != nullptr) part.name = row.at_size->name;
  if (row.long_id && !at_size && (!row.long_id->at_size || part.capacity == *row.long_id->at_size)) {
    part.long_id_read = true;
    const bool uniform = (long9f[3] == 0x4D || long9f[3] == 0x03) && long9f[4] == 0x00;
    if (row.long_id->uniform_sectors && uniform) Apply(*row.long_id->uniform_sectors, part);
    if (row.long_id->fourth_byte != nullptr && long9f[0] == 0x7F && long9f[2] == 0x20) {
      if (const uint32_t size = DecodeCode(*row.long_id->fourth_byte, long9f[3]); size != 0) part.capacity = size;
    }
  }
  return part;
}

}  // namespace

std::optional<ExpectedPart> ExpectedIdentification(uint32_t answer9f, uint32_t answer90,
                                                   std::span<const uint8_t> long9f) {
  uint8_t bytes[6];
  for (size_t i = 0; i < 6; ++i) {
    bytes[i] = long9f.empty() ? static_cast<uint8_t>(answer9f >> (8 * (i % 3))) : long9f[i % long9f.size()];
  }
  // The identifiers run in this order; each reads with its own opcode.
  for (const auto& [reader, answer] : {std::pair{Reader::kSst25Vf, answer9f}, std::pair{Reader::kJedec, answer9f},
                                       std::pair{Reader::kSst25Lf, answer90}}) {
    if (const Row* row = RowOf(reader, static_cast<uint16_t>(answer))) return Expect(*row, answer, bytes);
  }
  return std::nullopt;
}

std::vector<PartAnswers> PartsForEveryRow() {
  constexpr uint8_t kUnlisted = 0x99;  // listed by no decoder
  std::vector<PartAnswers> parts;
  for (const Row& row : kRows) {
    std::vector<uint8_t> codes = {kUnlisted};
    if (const auto* decoder = std::get_if<const Decoder*>(&row.capacity)) {
      for (const CodeSize& c : (*decoder)->codes) codes.insert(codes.end(), c.codes.begin(), c.codes.end());
    } else {
      codes.push_back(0x01);
    }
    for (uint16_t word : row.words) {
      const auto manufacturer = static_cast<uint8_t>(word), type = static_cast<uint8_t>(word >> 8);
      if (row.reader == Reader::kSst25Lf) {
        parts.push_back({{}, {manufacturer, type}});
        continue;
      }
      for (uint8_t code : codes) parts.push_back({{manufacturer, type, code}, {}});
    }
  }
  // The answers beyond three bytes: Spansion's uniform 256 KiB sectors (and 4 KiB parameter
  // sectors with 64 KiB) after each ID-CFI length, and the AMIC A25L-P codes, each also after a
  // third byte other than 20, where it is no capacity code.
  for (const std::vector<uint8_t>& first : {std::vector<uint8_t>{0x01, 0x20, 0x18}, {0x01, 0x02, 0x19}}) {
    for (uint8_t length : {0x4D, 0x03}) {
      for (uint8_t sectors : {0x00, 0x01}) {
        std::vector<uint8_t> id = first;
        id.insert(id.end(), {length, sectors, 0x80});
        parts.push_back({id, {}});
      }
    }
  }
  for (const CodeSize& c : kAmicFourthByte.codes) {
    for (uint8_t code : c.codes) {
      parts.push_back({{0x7F, 0x37, 0x20, code}, {}});
      parts.push_back({{0x7F, 0x37, 0x16, code}, {}});
    }
  }
  parts.push_back({{0x7F, 0x37, 0x20, 0x99}, {}});
  return parts;
}

std::string IdentificationMismatch(const sim::FirmwareImage& image, const std::optional<ExpectedPart>& expected) {
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  const CHAR8* buffer = *IMAGE_SYMBOL(image, gFlashPartName);
  const FlashPart* part = *IMAGE_SYMBOL(image, gFlashPart);
  // The bound keeps a name without a NUL from being read past its buffer; it comes out 48
  // characters long and fails the length check below.
  const std::string name(buffer, strnlen(buffer, kNameBufferBytes));
  if (!expected) {
    if (part != nullptr) return fmt::format("recognised as \"{}\", expected unknown", name);
    // A null gFlashPart is not enough: an attempt that recognised nothing must also leave the
    // descriptor and name buffer in their initial state.
    if (d.Part.Name != nullptr || d.JedecId != 0 || d.Capacity != kDefaultSize || !name.empty()) {
      return "an unknown part changed the descriptor or the name";
    }
    return "";
  }
  // Fails for null and also for a pointer to anything but the Part inside this image's own
  // descriptor.
  if (part != &IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part) {
    return fmt::format("not recognised, expected \"{}\"", expected->name);
  }
  if (name.size() > kNameBufferBytes - 1) return "the name fills the whole buffer";
  // The descriptor must point at the image's name buffer itself; equal text elsewhere does not
  // pass.
  if (name != expected->name || d.Part.Name != buffer) {
    return fmt::format("name \"{}\", expected \"{}\"", name, expected->name);
  }
  // The power-of-two test also catches a wrong size in the tables above, even when the image
  // agrees with it.
  if (!std::has_single_bit(d.Capacity) || d.Capacity != expected->capacity) {
    return fmt::format("capacity {:#x}, expected {:#x}", d.Capacity, expected->capacity);
  }
  // The id word is the low half of the identification: 0x40EF for 0x1840EF.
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
  // The sizes are held in both the command set and the Part, and the two copies must agree.
  if (page != expected->page_size || sector != expected->sector_size || d.Part.PageSize != page ||
      d.Part.SectorSize != sector) {
    return fmt::format("page size {} sector size {}, expected {} and {}", page, sector, expected->page_size,
                       expected->sector_size);
  }
  return "";
}

}  // namespace lvdsdxe::test
