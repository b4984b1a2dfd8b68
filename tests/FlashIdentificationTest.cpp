// Identification of the flash part on simulated parts: every id word of the three identifiers'
// tables in one table, then the chain's outcomes and the fallback device.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFallbackFlash.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartManagement.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "support/SpiBoard.h"

namespace lvdsdxe {
namespace {

using test::Command;
using test::SpiBoard;

// The three templates at load.
constexpr SpiCommandSet kSst25VfAtLoad = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3}, {0x05, 0},
                                          {0x9F, 2}, {0x01, 1}, {0x50, 0}, {0x06, 1}, 1, 4096};
constexpr SpiCommandSet kJedecAtLoad = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3}, {0x05, 0},
                                        {0x9F, 0}, {0x01, 1}, {0x00, 0}, {0x06, 0}, 256, 4096};
constexpr SpiCommandSet kSst25LfAtLoad = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3}, {0x05, 0},
                                          {0x90, 2}, {0x01, 1}, {0x50, 1}, {0x06, 0}, 1, 4096};

bool Same(const SpiCommandSet& a, const SpiCommandSet& b) { return std::memcmp(&a, &b, 26) == 0; }

enum class Identifier { kSst25Vf, kJedec, kSst25Lf };

// A part answering 0x90 only, with these two bytes.
sim::SpiSubsystemConfig Sst25Lf(uint8_t device) {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("SST 25LF080A");
  part.id90 = {0xBF, device};
  return {.custom_part = part};
}

struct IdCase {
  std::vector<uint8_t> id;  // the 0x9F answer; empty: an SST 25LF part
  uint8_t lf_device = 0;
  std::string name;
  uint32_t capacity;
  Identifier identifier;
  // The identified command set's members that rows change.
  uint8_t sector_erase = 0x20;
  uint8_t block_erase = 0xD8;
  uint8_t enable_write_status;
  uint32_t page_size;
  uint32_t sector_size = 4096;
};

IdCase Jedec(std::vector<uint8_t> id, std::string name, uint32_t capacity) {
  return {.id = std::move(id), .name = std::move(name), .capacity = capacity,
          .identifier = Identifier::kJedec, .enable_write_status = 0x00, .page_size = 256};
}
IdCase Jedec(std::vector<uint8_t> id, std::string name, uint32_t capacity, uint8_t sector_erase,
             uint8_t block_erase, uint8_t enable_write_status, uint32_t sector_size) {
  IdCase c = Jedec(std::move(id), std::move(name), capacity);
  c.sector_erase = sector_erase;
  c.block_erase = block_erase;
  c.enable_write_status = enable_write_status;
  c.sector_size = sector_size;
  return c;
}
IdCase Sst25Vf(std::vector<uint8_t> id, std::string name, uint32_t capacity, uint8_t ews,
               uint32_t page_size) {
  return {.id = std::move(id), .name = std::move(name), .capacity = capacity,
          .identifier = Identifier::kSst25Vf, .enable_write_status = ews, .page_size = page_size};
}
IdCase Sst25LfCase(uint8_t device, std::string name, uint32_t capacity) {
  return {.id = {}, .lf_device = device, .name = std::move(name), .capacity = capacity,
          .identifier = Identifier::kSst25Lf, .enable_write_status = 0x50, .page_size = 1};
}

constexpr uint32_t MiB = 0x100000;

std::vector<IdCase> AllIdWords() {
  const char* winbond = "Winbond 25X/Q Series";
  return {
      Sst25Vf({0xBF, 0x25, 0x4B}, "SST 25VF Series", 8 * MiB, 0x50, 256),
      Sst25Vf({0xBF, 0x25, 0x8E}, "SST 25VF Series", 1 * MiB, 0x50, 1),
      Sst25Vf({0xBF, 0x25, 0x01}, "SST 25VF Series", 2 * MiB, 0x50, 1),
      Sst25Vf({0xBF, 0x25, 0x99}, "SST 25VF Series", 32 * MiB, 0x50, 256),
      Sst25Vf({0x8C, 0x20, 0x16}, "ESMT 25L T Series", 4 * MiB, 0x50, 1),
      Sst25Vf({0x8C, 0x21, 0x16}, "ESMT 25L B Series", 4 * MiB, 0x00, 1),
      Sst25LfCase(0x44, "SST 25LF040", 512 * 1024),
      Sst25LfCase(0x80, "SST 25LF080", 1 * MiB),

      Jedec({0x01, 0x40, 0x16}, "Spansion 25FL(K) Series", 4 * MiB),
      Jedec({0x01, 0x60, 0x18}, "Spansion 25FL(L) Series", 16 * MiB),
      Jedec({0x0B, 0x40, 0x15}, "XTX 25F Series", 2 * MiB),
      Jedec({0x0B, 0x60, 0x17}, "XTX 25Q Series", 8 * MiB),
      Jedec({0x1C, 0x30, 0x14}, "EON 25F/Q/S/QH/SX Series", 1 * MiB),
      Jedec({0x1C, 0x31, 0x15}, "EON 25F/Q/S/QH/SX Series", 2 * MiB),
      Jedec({0x1C, 0x38, 0x16}, "EON 25F/Q/S/QH/SX Series", 4 * MiB),
      Jedec({0x1C, 0x70, 0x17}, "EON 25F/Q/S/QH/SX Series", 8 * MiB),
      Jedec({0x1C, 0x78, 0x18}, "EON 25F/Q/S/QH/SX Series", 16 * MiB),
      Jedec({0x20, 0x38, 0x36}, "XMC 25QU Series", 4 * MiB),
      Jedec({0x20, 0x41, 0x18}, "XMC 25QU Series", 16 * MiB),
      Jedec({0x20, 0x50, 0x17}, "XMC 25QU Series", 8 * MiB),
      Jedec({0x20, 0x40, 0x19}, "XMC 25QH Series", 32 * MiB),
      Jedec({0x20, 0x60, 0x38}, "XMC 25QH Series", 16 * MiB),
      Jedec({0x20, 0x43, 0x37}, "XMC 25RH Series", 8 * MiB),
      Jedec({0x20, 0x44, 0x3A}, "XMC 25RU Series", 64 * MiB),
      Jedec({0x20, 0x70, 0x16}, "STM/Micron/Numonyx 25PF/PX Series", 4 * MiB),
      Jedec({0x20, 0x71, 0x17}, "STM/Micron/Numonyx 25PF/PX Series", 8 * MiB),
      Jedec({0x20, 0xBA, 0x19}, "Micron/Numonyx 25Q Series", 32 * MiB),
      Jedec({0x20, 0xBB, 0x20}, "Micron/Numonyx 25Q Series", 64 * MiB),
      Jedec({0x37, 0x30, 0x13}, "AMIC 25L/LQ Series", 512 * 1024),
      Jedec({0x37, 0x40, 0x14}, "AMIC 25L/LQ Series", 1 * MiB),
      Jedec({0x85, 0x20, 0x10}, "PUYA 25Q/R/F Series", 64 * 1024),
      Jedec({0x85, 0x23, 0x11}, "PUYA 25Q/R/F Series", 128 * 1024),
      Jedec({0x85, 0x63, 0x12}, "PUYA 25Q/R/F Series", 256 * 1024),
      Jedec({0x8C, 0x40, 0x16}, "ESMT 25L QA/PA Series", 4 * MiB),
      Jedec({0x8C, 0x41, 0x17}, "ESMT 25L QA/PA Series", 8 * MiB),
      Jedec({0x9D, 0x60, 0x19}, "ISSI 25LP Series", 32 * MiB),
      Jedec({0x9D, 0x70, 0x18}, "ISSI 25WP Series", 16 * MiB),
      Jedec({0xA1, 0x28, 0x15}, "Fudan FM25W Series", 2 * MiB),
      Jedec({0xA1, 0x40, 0x16}, "Fudan FM25Q Series", 4 * MiB),
      Jedec({0xC2, 0x20, 0x19}, "MXIC 25L/U Series", 32 * MiB),
      Jedec({0xC2, 0x24, 0x15}, "MXIC 25L/U Series", 2 * MiB),
      Jedec({0xC2, 0x25, 0x39}, "MXIC 25L/U Series", 32 * MiB),
      Jedec({0xC2, 0x5E, 0x16}, "MXIC 25L/U Series", 4 * MiB),
      Jedec({0xC2, 0x28, 0x17}, "MXIC 25R Series", 8 * MiB),
      Jedec({0xC2, 0x75, 0x18}, "MXIC 77L/77U Series", 16 * MiB),
      Jedec({0xC2, 0x76, 0x37}, "MXIC 77L/77U Series", 8 * MiB),
      Jedec({0xC8, 0x40, 0x19}, "GigaDevice 25Q Series", 32 * MiB),
      Jedec({0xC8, 0x60, 0x18}, "GigaDevice 25Q Series", 16 * MiB),
      Jedec({0xC8, 0x47, 0x18}, "GigaDevice 25B Series", 16 * MiB),
      Jedec({0xC8, 0x65, 0x17}, "GigaDevice 55WR Series", 8 * MiB),
      Jedec({0xC8, 0x67, 0x16}, "GigaDevice 25LB Series", 4 * MiB),
      Jedec({0xEF, 0x30, 0x13}, winbond, 512 * 1024),
      Jedec({0xEF, 0x40, 0x18}, winbond, 16 * MiB),
      Jedec({0xEF, 0x50, 0x14}, winbond, 1 * MiB),
      Jedec({0xEF, 0x60, 0x17}, winbond, 8 * MiB),
      Jedec({0xEF, 0x70, 0x19}, winbond, 32 * MiB),
      Jedec({0xEF, 0x71, 0x16}, winbond, 4 * MiB),
      Jedec({0xEF, 0x80, 0x20}, winbond, 64 * MiB),
      Jedec({0xEF, 0x8A, 0x18}, "Winbond 77Q Series", 16 * MiB),
      Jedec({0xF8, 0x32, 0x16}, "FIDELIX 25Q Series", 4 * MiB),
      Jedec({0xF8, 0x43, 0x17}, "FIDELIX 25M Series", 8 * MiB),

      Jedec({0x01, 0x02, 0x20}, "Cypress 25FS-S Series", 64 * MiB, 0xD8, 0xFF, 0x00, 0x40000),
      Jedec({0x01, 0x02, 0x15}, "Spansion 25FL Series", 4 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x01, 0x02, 0x19}, "Spansion 25FL Series", 32 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x01, 0x20, 0x18}, "Spansion 25FL(P) Series", 16 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x1C, 0x20, 0x16}, "EON 25P Series", 4 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x20, 0x20, 0x18}, "STM/Micron/Numonyx 25P Series", 16 * MiB, 0xD8, 0xD8, 0x00,
            0x40000),
      Jedec({0x20, 0x20, 0x17}, "STM/Micron/Numonyx 25P Series", 8 * MiB, 0xD8, 0xD8, 0x00,
            0x10000),
      Jedec({0x20, 0x80, 0x15}, "STM/Numonyx 25PE Series", 2 * MiB, 0xDB, 0xD8, 0x00, 0x100),
      Jedec({0x89, 0x89, 0x16}, "Intel/Numonyx 25F160/320", 4 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x89, 0x89, 0x11}, "Intel/Numonyx 25F160/320", 2 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x89, 0x89, 0x14}, "Intel/Numonyx 25F160/320", 32 * MiB, 0xD8, 0xD8, 0x00, 0x10000),
      Jedec({0x7F, 0x37, 0x13}, "AMIC 25L Series", 1 * MiB),
      Jedec({0x7F, 0x9D, 0x15}, "PMC 25LV/LQ Series", 4 * MiB, 0xD7, 0xD8, 0x00, 4096),
      Jedec({0xBF, 0x26, 0x43}, "SST 26VF Series", 8 * MiB),
      Jedec({0xBF, 0x26, 0x8E}, "SST 26VF Series", 1 * MiB),
      Jedec({0x1F, 0x32, 0x17}, "ADESTO AT25SF641", 8 * MiB),
      Jedec({0x1F, 0x42, 0x01}, "ADESTO AT25SL128A", 16 * MiB),
      Jedec({0x1F, 0x43, 0x18}, "ADESTO AT25SL641", 8 * MiB),
      Jedec({0x1F, 0x44, 0x01}, "ATMEL 26DF041/25DF041", 512 * 1024, 0x20, 0xFF, 0x39, 4096),
      Jedec({0x1F, 0x45, 0x01}, "ATMEL 26DF081/25DF081", 1 * MiB, 0x20, 0xD8, 0x39, 4096),
      Jedec({0x1F, 0x46, 0x01}, "ATMEL 26DF161/25DQ161", 2 * MiB, 0x20, 0xD8, 0x39, 4096),
      Jedec({0x1F, 0x86, 0x01}, "ATMEL 26DF161/25DQ161", 2 * MiB, 0x20, 0xD8, 0x39, 4096),
      Jedec({0x1F, 0x47, 0x01}, "ATMEL 26DF321/25DF321", 4 * MiB, 0x20, 0xD8, 0x39, 4096),
      Jedec({0x1F, 0x48, 0x18}, "ATMEL 26DF641/25DF641", 8 * MiB, 0x20, 0xD8, 0x39, 4096),
  };
}

TEST(FlashIdentification, EveryIdWordIdentifiesAsItsRowSays) {
  for (const IdCase& c : AllIdWords()) {
    const bool lf = c.identifier == Identifier::kSst25Lf;
    SCOPED_TRACE(c.name + (lf ? "" : " " + std::to_string(c.id[2])));
    SpiBoard board(lf ? Sst25Lf(c.lf_device) : sim::SpiSubsystemConfig{.jedec_id = c.id});
    auto& image = board.image;
    // The snapshot allows the ROM3 window, so a run of the addressing set-up shows in it.
    IMAGE_SYMBOL(image, TakeSpiRegisterSnapshot)();
    EXPECT_EQ(IMAGE_SYMBOL(image, IdentifyFlashPart)(), EFI_SUCCESS);

    const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
    const CHAR8* name = *IMAGE_SYMBOL(image, gFlashPartName);
    std::string expected_name = c.name;
    expected_name.resize(48, '\0');
    EXPECT_EQ(std::string(name, 48), expected_name);
    EXPECT_EQ(d.Part.Name, name);
    EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), &IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part);
    EXPECT_EQ(d.Capacity, c.capacity);

    const uint32_t id = lf ? 0xBF | (c.lf_device << 8) | (0xBF << 16)
                           : c.id[0] | (c.id[1] << 8) | (c.id[2] << 16);
    EXPECT_EQ(d.JedecId, id);
    EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashIdWord), id & 0xFFFF);

    const SpiCommandSet& set = d.CommandSet;
    EXPECT_EQ(set.SectorErase.Opcode, c.sector_erase);
    EXPECT_EQ(set.BlockErase.Opcode, c.block_erase);
    EXPECT_EQ(set.EnableWriteStatus.Opcode, c.enable_write_status);
    // The sizes of the packed set, read as values.
    EXPECT_EQ(uint32_t{set.PageSize}, c.page_size);
    EXPECT_EQ(uint32_t{set.SectorSize}, c.sector_size);
    EXPECT_EQ(d.Part.PageSize, c.page_size);
    EXPECT_EQ(d.Part.SectorSize, c.sector_size);

    // The identifier's own template holds the changes; the others are as at load.
    const SpiCommandSet* vf = IMAGE_SYMBOL(image, gSst25VfCommandSet);
    const SpiCommandSet* jedec = IMAGE_SYMBOL(image, gJedecCommandSet);
    const SpiCommandSet* lf_set = IMAGE_SYMBOL(image, gSst25LfCommandSet);
    const SpiCommandSet* used = c.identifier == Identifier::kSst25Vf ? vf
                                : c.identifier == Identifier::kJedec ? jedec
                                                                     : lf_set;
    EXPECT_TRUE(Same(set, *used));
    EXPECT_TRUE(used == vf || Same(*vf, kSst25VfAtLoad));
    EXPECT_TRUE(used == jedec || Same(*jedec, kJedecAtLoad));
    EXPECT_TRUE(used == lf_set || Same(*lf_set, kSst25LfAtLoad));

    // Each identifier reads with its template's own opcode; the SST 25LF one skips the set-up.
    // 0x90 clocks in a 24-bit address first (SST 25LF040A/080A datasheet: address 000000h
    // gives manufacturer, then device).
    const std::vector<Command> reads = {{0x9F, {}, 3}, {0x9F, {}, 3}, {0x90, {0, 0, 0}, 3}};
    const size_t read_count = static_cast<size_t>(c.identifier) + 1;
    const auto commands = board.Commands();
    ASSERT_GE(commands.size(), read_count);
    EXPECT_EQ(std::vector<Command>(commands.begin(), commands.begin() + read_count),
              std::vector<Command>(reads.begin(), reads.begin() + read_count));
    EXPECT_EQ(*IMAGE_SYMBOL(image, gRom3WindowEnabled), lf ? 0 : 1) << "addressing set-up";
    const std::vector<Command> setup(commands.begin() + read_count, commands.end());
    if (!lf && c.capacity > 16 * MiB) {
      // Micron N25Q/MT25Q take 0xB7 only while write-enabled.
      const bool micron = c.id[0] == 0x20 && (c.id[1] == 0xBA || c.id[1] == 0xBB);
      const std::vector<Command> enter =
          micron ? std::vector<Command>{{0x06, {}, 0}, {0xB7, {}, 0}, {0x04, {}, 0}}
                 : std::vector<Command>{{0xB7, {}, 0}};
      EXPECT_EQ(setup, enter);
    } else {
      EXPECT_TRUE(setup.empty());
    }
  }
}

TEST(FlashIdentification, TheTableListsEveryIdWordOnce) {
  std::set<uint16_t> jedec_words;
  std::set<std::string> names;
  for (const IdCase& c : AllIdWords()) {
    if (c.identifier != Identifier::kJedec) continue;
    jedec_words.insert(static_cast<uint16_t>(c.id[0] | c.id[1] << 8));
    names.insert(c.name);
  }
  EXPECT_EQ(jedec_words.size(), 71u);
  EXPECT_EQ(names.size(), 47u);
}

BOOLEAN EFIAPI ReadIntelSafMode(const SpiCommandSet*, UINT32* id) {
  *id = 0x46415349;
  return TRUE;
}

TEST(FlashIdentification, TheWholeValueRowKeepsTheCapacity) {
  SpiBoard board;
  *IMAGE_SYMBOL(board.image, gReadFlashId) = ReadIntelSafMode;
  IMAGE_SYMBOL(board.image, IdentifyFlashPart)();
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(board.image, gFlashPartDescriptor);
  EXPECT_STREQ(d.Part.Name, "Intel SAF mode");
  EXPECT_EQ(d.Capacity, 0x2000000u);
  EXPECT_EQ(d.JedecId, 0x46415349u);
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gFlashIdWord), 0x5349);
  EXPECT_EQ(d.Part.SectorSize, 0x1000u);
  // The reader sends nothing; the set-up leaves 4-byte addressing of the 32 MiB it keeps.
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0xE9, {}, 0}}));
}

TEST(FlashIdentification, AnUnknownPartWithoutFallbackChangesNothing) {
  SpiBoard board(sim::SpiSubsystemConfig{.jedec_id = {0x12, 0x34, 0x16}});
  board.Start();  // the controller answers, so no fallback is set
  auto& image = board.image;
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFallbackIdentifier), nullptr);
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), nullptr);
  EXPECT_EQ(d.Part.Name, nullptr);
  EXPECT_EQ(d.JedecId, 0u);
  EXPECT_EQ(d.Capacity, 0x2000000u);
  EXPECT_TRUE(Same(d.CommandSet, SpiCommandSet{}));
  EXPECT_TRUE(Same(*IMAGE_SYMBOL(image, gSst25VfCommandSet), kSst25VfAtLoad));
  EXPECT_TRUE(Same(*IMAGE_SYMBOL(image, gJedecCommandSet), kJedecAtLoad));
  EXPECT_TRUE(Same(*IMAGE_SYMBOL(image, gSst25LfCommandSet), kSst25LfAtLoad));
  EXPECT_EQ(std::string(*IMAGE_SYMBOL(image, gFlashPartName), 48), std::string(48, '\0'));

  // Run again on a clean log to see the identification commands alone.
  IMAGE_SYMBOL(image, IdentifyFlashPart)();
  EXPECT_EQ(board.Commands(),
            (std::vector<Command>{{0x9F, {}, 3}, {0x9F, {}, 3}, {0x90, {0, 0, 0}, 3}}));
}

int gFallbackCalls = 0;
UINTN EFIAPI FallbackAnsweringHighByteOnly(UINT64 address, FlashPart**) {
  ++gFallbackCalls;
  EXPECT_EQ(address, 0xFE000000u);
  return 0x0100;
}

TEST(FlashIdentification, AResultWithLowByteZeroIsNoRecognition) {
  SpiBoard board(sim::SpiSubsystemConfig{.jedec_id = {0x12, 0x34, 0x16}});
  gFallbackCalls = 0;
  *IMAGE_SYMBOL(board.image, gFallbackIdentifier) = FallbackAnsweringHighByteOnly;
  EXPECT_EQ(IMAGE_SYMBOL(board.image, IdentifyFlashPart)(), EFI_SUCCESS);
  EXPECT_EQ(gFallbackCalls, 1);
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gFlashPart), nullptr);
}

TEST(FlashIdentification, WithoutAControllerTheFallbackDeviceReadsMemoryAndRefusesChanges) {
  SpiBoard board(sim::SpiSubsystemConfig{.contents = {0x11, 0x22, 0x33, 0x44},
                                         .controller = {.absent = true}});
  board.Start();
  auto& image = board.image;
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFallbackIdentifier), IMAGE_SYMBOL(image, InstallFallbackFlashDevice));
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  FlashPart* part = *IMAGE_SYMBOL(image, gFlashPart);
  ASSERT_EQ(part, &IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part);
  EXPECT_EQ(std::string(*IMAGE_SYMBOL(image, gFlashPartName), 48),
            std::string("Unknown Flash Device") + std::string(28, '\0'));
  EXPECT_EQ(d.JedecId, 0x4B4E55u);
  EXPECT_EQ(d.Capacity, 0x2000000u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashIdWord), 0);
  EXPECT_TRUE(Same(d.CommandSet, SpiCommandSet{}));
  EXPECT_EQ(d.Part.PageSize, 1u);
  EXPECT_EQ(d.Part.SectorSize, 4096u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gReadFlashId), IMAGE_SYMBOL(image, FallbackReadFlashId));

  const FlashPartOperations& ops = part->Operations;
  EXPECT_EQ(ops.EraseSector, IMAGE_SYMBOL(image, PartEraseSector)) << "slot 1 stays the SPI erase";
  EXPECT_EQ(ops.Unprotect, IMAGE_SYMBOL(image, PartProtect));
  EXPECT_EQ(ops.Protect, IMAGE_SYMBOL(image, PartProtect));
  EXPECT_EQ(ops.SectorInfo, IMAGE_SYMBOL(image, PartSectorInfo));

  uint8_t buffer[4] = {};
  UINT32 size = 4;
  ops.Read(0xFF000000, buffer, &size, 0);
  EXPECT_EQ(size, 4u) << "Translate 0 copies nothing";
  EXPECT_EQ(buffer[0], 0);
  ops.Read(0xFF000000, buffer, &size, 1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));

  EXPECT_EQ(ops.EraseRange(0xFF000000, 0x1000, 1), EFI_UNSUPPORTED);
  size = 4;
  EXPECT_EQ(ops.Program(0xFF000000, buffer, &size, 1), FALSE);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(board.spi.part().contents()[0], 0x11);
}

}  // namespace
}  // namespace lvdsdxe
