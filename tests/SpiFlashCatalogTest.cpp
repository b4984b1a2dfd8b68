// The part catalogue as data: coverage of the identified series, consistency of every row,
// and the lookups (by name, by id, and the choice between parts that share an id).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <set>

#include "sim/spi/FlashPartDatasheet.h"
#include "sim/spi/SpiSubsystem.h"
#include "tools/board/BoardFile.h"

namespace lvdsdxe {
namespace {

using sim::EraseAddressing;

// Every id word (memory type << 8 | manufacturer) that the firmware's identifiers recognise by
// 0x9F, and the two that only answer 0x90; not 0x76C2, which no public part is known to answer
// (the MX77U25650F answers C2 75 39).
constexpr uint16_t kJedecIdWords[] = {
    0x25BF, 0x208C, 0x218C, 0x4001, 0x6001, 0x400B, 0x600B, 0x301C, 0x311C, 0x381C, 0x701C,
    0x781C, 0x3820, 0x4120, 0x5020, 0x4020, 0x6020, 0x4320, 0x4420, 0x7020, 0x7120, 0xBA20,
    0xBB20, 0x3037, 0x4037, 0x2085, 0x2385, 0x6385, 0x408C, 0x418C, 0x609D, 0x709D, 0x28A1,
    0x40A1, 0x20C2, 0x24C2, 0x25C2, 0x5EC2, 0x28C2, 0x75C2, 0x40C8, 0x60C8, 0x47C8,
    0x65C8, 0x67C8, 0x30EF, 0x40EF, 0x50EF, 0x60EF, 0x70EF, 0x71EF, 0x80EF, 0x8AEF, 0x32F8,
    0x43F8, 0x0201, 0x2001, 0x201C, 0x2020, 0x8020, 0x8989, 0x377F, 0x9D7F, 0x26BF, 0x321F,
    0x421F, 0x431F, 0x441F, 0x451F, 0x461F, 0x861F, 0x471F, 0x481F};
constexpr uint16_t kManufacturerIdWords[] = {0x44BF, 0x80BF};

uint16_t IdWord(const std::vector<uint8_t>& id) { return static_cast<uint16_t>(id[0] | id[1] << 8); }

TEST(FlashCatalog, EveryRecognisedIdWordIsAnsweredByAModelledPart) {
  const auto& catalog = sim::FlashCatalog();
  for (uint16_t word : kJedecIdWords) {
    EXPECT_TRUE(std::ranges::any_of(catalog, [&](const auto& row) {
      return row.jedec_id.size() >= 3 && IdWord(row.jedec_id) == word;
    })) << std::hex << word;
  }
  for (uint16_t word : kManufacturerIdWords) {
    EXPECT_TRUE(std::ranges::any_of(catalog, [&](const auto& row) {
      return row.jedec_id.empty() && row.id90.size() == 2 && IdWord(row.id90) == word;
    })) << std::hex << word;
  }
}

TEST(FlashCatalog, RowsAreConsistent) {
  std::set<std::string> names;
  for (const auto& row : sim::FlashCatalog()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate name";
    EXPECT_TRUE(std::has_single_bit(row.capacity) && row.capacity >= 4096 && row.capacity <= (256u << 20));
    EXPECT_TRUE(std::has_single_bit(row.page_size) && row.page_size <= row.capacity);
    EXPECT_TRUE(row.jedec_id.empty() || row.jedec_id.size() >= 3);
    EXPECT_TRUE(row.id90.empty() || row.id90.size() == 2);
    EXPECT_FALSE(row.jedec_id.empty() && row.id90.empty()) << "answers no identification";

    ASSERT_FALSE(row.erase.empty());
    std::set<uint8_t> opcodes;
    for (const auto& erase : row.erase) {
      SCOPED_TRACE(testing::Message() << "erase 0x" << std::hex << int{erase.opcode});
      EXPECT_TRUE(opcodes.insert(erase.opcode).second) << "opcode twice";
      if (erase.addressing != EraseAddressing::kNone) {
        EXPECT_TRUE(std::has_single_bit(erase.size) && erase.size <= row.capacity) << "divides the part";
      }
      EXPECT_GT(erase.time_ns, 0u);
      EXPECT_LE(erase.time_ns, erase.max_ns) << "typical <= maximum";
    }
    EXPECT_GT(row.program_ns, 0u);
    EXPECT_LE(row.program_ns, row.program_max_ns);
    if (row.status_write_ns != 0) {  // 0: the status write takes no time
      EXPECT_LE(row.status_write_ns, row.status_write_max_ns);
    }

    // Protection: bits the status write can set, a unit that divides the part.
    EXPECT_EQ(row.protect.bits & ~row.status_writable, 0) << "protect bits not writable";
    EXPECT_EQ(row.protect.bottom_bit & row.protect.bits, 0);
    EXPECT_TRUE(row.protect.unit == 0 || (std::has_single_bit(row.protect.unit) && row.protect.unit <= row.capacity));

    // Above 16 MiB the upper half is reached by the 4-byte opcodes or in 4-byte mode; a part
    // with the 4-byte read and program has the 4-byte erases too.
    if (row.capacity > 16 << 20) {
      EXPECT_TRUE(row.four_byte_read_program || row.enter_4byte != 0);
    }
    const bool four_byte_erase = std::ranges::any_of(row.erase, [](const auto& e) {
      return e.addressing == EraseAddressing::kFourByte;
    });
    EXPECT_EQ(four_byte_erase, row.four_byte_read_program);

    // Vendors that code the capacity as a power of two: the row's size matches its code.
    const std::set<uint8_t> power_of_two_coders = {0x0B, 0x1C, 0x37, 0x85, 0x8C, 0x9D, 0xA1, 0xC2, 0xC8, 0xEF, 0xF8};
    if (row.jedec_id.size() >= 3 && power_of_two_coders.contains(row.jedec_id[0])) {
      EXPECT_EQ(row.capacity, sim::CapacityFromJedecCode(row.jedec_id[2]));
    }
    // The behaviour columns fit the part: sectors and edge blocks lie within it, and bits of a
    // second status register come with a status write that reaches it and a read of it.
    if (row.sector_protect_unit != 0) {
      EXPECT_EQ(row.capacity % row.sector_protect_unit, 0u);
    }
    EXPECT_LE(2 * std::accumulate(row.edge_blocks.begin(), row.edge_blocks.end(), uint64_t{0}), row.capacity);
    if (row.status_writable > 0xFF) {
      EXPECT_GE(row.status_registers, 2);
      EXPECT_NE(row.read_register2, 0);
    }
  }
  EXPECT_GT(names.size(), 150u);
}

TEST(FlashCatalog, LookupByNameAndByJedecId) {
  ASSERT_NE(sim::FindFlashPart("SST 25LF080A"), nullptr);
  EXPECT_EQ(sim::FindFlashPart("no such part"), nullptr);
  const uint8_t known[3] = {0xC2, 0x20, 0x19};
  EXPECT_EQ(sim::FlashPartForJedecId(known).name, "Macronix MX25L25645G");

  // An unknown capacity code of a known series: that series' behaviour at the implied size.
  const uint8_t bigger[3] = {0xEF, 0x40, 0x22};
  const auto winbond = sim::FlashPartForJedecId(bigger);
  EXPECT_EQ(winbond.name, "Generic EF 40 22");
  EXPECT_EQ(winbond.capacity, 256u << 20);
  EXPECT_EQ(winbond.mode_register.opcode, 0x15);
  EXPECT_EQ(winbond.jedec_id, (std::vector<uint8_t>{0xEF, 0x40, 0x22}));
  // An unknown vendor: a plain part with the 4-byte forms it needs above 16 MiB.
  const uint8_t unknown[3] = {0x12, 0x34, 0x19};
  const auto generic = sim::FlashPartForJedecId(unknown);
  EXPECT_EQ(generic.capacity, 32u << 20);
  EXPECT_TRUE(generic.four_byte_read_program);
  EXPECT_TRUE(std::ranges::any_of(generic.erase, [](const auto& e) { return e.opcode == 0xDC; }));
  EXPECT_EQ(generic.enter_4byte, 0xB7);
  EXPECT_EQ(generic.exit_4byte, 0xE9);
}

// Parts that answer the same id: the id gives the first, the board takes the other by name
// (in a board file too, and with the shared id stated beside the name).
TEST(FlashCatalog, TheBoardChoosesBetweenPartsThatShareAnId) {
  struct Shared {
    const char* by_id;
    const char* other;
    bool other_has_4byte_opcodes;
    uint32_t other_d8_size;
  };
  const Shared cases[] = {
      {"Winbond W25Q256JV", "Winbond W25Q256FV", false, 64 << 10},
      {"Macronix MX25L25645G", "Macronix MX25L25635E", false, 64 << 10},
      {"Spansion S25FL256S", "Spansion S25FL256S (256 KiB sectors)", true, 256 << 10},
      {"Spansion S25FL129P", "Spansion S25FL128S", false, 256 << 10},
      {"Spansion S25FL129P", "Spansion S25FL127S", false, 64 << 10},
      {"Micron N25Q128A", "Micron MT25QL128ABA", false, 64 << 10},
  };
  for (const Shared& c : cases) {
    SCOPED_TRACE(c.other);
    const sim::FlashPartDatasheet* first = sim::FindFlashPart(c.by_id);
    const sim::FlashPartDatasheet* other = sim::FindFlashPart(c.other);
    ASSERT_TRUE(first != nullptr && other != nullptr);
    ASSERT_TRUE(std::ranges::equal(std::span(other->jedec_id).first(3), std::span(first->jedec_id).first(3)));
    EXPECT_EQ(sim::FlashPartForJedecId(std::span<const uint8_t, 3>(first->jedec_id.data(), 3)).name, c.by_id);
    EXPECT_EQ(other->four_byte_read_program, c.other_has_4byte_opcodes);
    const auto d8 = std::ranges::find(other->erase, 0xD8, &sim::EraseCommand::opcode);
    ASSERT_NE(d8, other->erase.end());
    EXPECT_EQ(d8->size, c.other_d8_size);

    const std::string file = std::string(R"({"flash": {"part": ")") + c.other + R"("}})";
    const auto config = tool::BuildBoardConfig(tool::ParseBoardJson(tool::Json::parse(file), "test"), ".");
    EXPECT_EQ(sim::ResolveFlashPart(config.spi).name, c.other);
    sim::SpiSubsystemConfig both = config.spi;
    both.jedec_id.assign(first->jedec_id.begin(), first->jedec_id.begin() + 3);
    EXPECT_EQ(sim::ResolveFlashPart(both).name, c.other);
  }
}

}  // namespace
}  // namespace lvdsdxe
