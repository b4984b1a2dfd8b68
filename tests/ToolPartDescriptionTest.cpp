// A part as the tool describes it: sizes in the largest unit that divides them, how a part is
// addressed, and its JSON object.
#include <gtest/gtest.h>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/parts/PartDescription.h"

namespace lvdsdxe {
namespace {

TEST(ToolPartDescription, SizesInTheLargestUnitThatDividesThem) {
  // A unit counts only if it divides the size exactly: 1536 is one and a half KiB and stays in
  // bytes, and 1 MiB plus 1 KiB becomes 1025 KiB. MiB is the largest unit, so 4 GiB reads 4096
  // MiB. Zero, which every unit divides, is shown in bytes.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},           {512, "512 B"},         {1023, "1023 B"},       {1024, "1 KiB"},
      {1536, "1536 B"},     {2048, "2 KiB"},        {64 << 10, "64 KiB"},   {(1 << 20) - 1024, "1023 KiB"},
      {1 << 20, "1 MiB"},   {(1 << 20) + 1024, "1025 KiB"}, {64 << 20, "64 MiB"}, {uint64_t{1} << 32, "4096 MiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(tool::SizeText(bytes), text) << bytes;
}

TEST(ToolPartDescription, AddressingSaysHowThePartReachesAbove16MiB) {
  struct Case {
    uint32_t capacity;
    bool four_byte_opcodes;
    uint8_t enter_4byte;
    const char* addressing;
  };
  // Three address bytes reach 2^24 bytes, so a 16 MiB part is "3-byte" whatever else it supports.
  // Above that, 4-byte opcodes come before the 4-byte mode when a part has both, and a nonzero
  // enter_4byte means that the mode exists.
  const Case cases[] = {
      {16 << 20, false, 0, "3-byte"},
      {16 << 20, true, 0xB7, "3-byte"},
      {32 << 20, true, 0xB7, "4-byte opcodes"},
      {32 << 20, true, 0, "4-byte opcodes"},
      {32 << 20, false, 0xB7, "4-byte mode"},
      {32 << 20, false, 0, "3-byte, first 16 MiB only"},
  };
  for (const Case& c : cases) {
    // This is a copy, so the changes below leave the catalogue's entry as it was for the next
    // case.
    sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q128JV");
    part.capacity = c.capacity;
    part.four_byte_read_program = c.four_byte_opcodes;
    part.enter_4byte = c.enter_4byte;
    EXPECT_EQ(tool::PartAddressing(part), c.addressing) << c.capacity << " " << c.four_byte_opcodes << " " << int{c.enter_4byte};
  }
}

TEST(ToolPartDescription, TheJsonObjectOfAPart) {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q128JV");
  // Keeps the first erase, the 4 KiB one, and adds an erase without an address, whose size 0 must
  // come out as null.
  part.erase.resize(1);
  part.erase.push_back({.opcode = 0xC7, .size = 0, .addressing = sim::EraseAddressing::kNone, .time_ns = 0});
  EXPECT_EQ(tool::PartJson(part), tool::Json::parse(R"({
    "name": "Winbond W25Q128JV", "jedec_id": "EF4018", "capacity": 16777216, "dies": 1, "page_size": 256,
    "erase": [{"opcode": "0x20", "size": 4096, "addressing": "current-mode"},
              {"opcode": "0xC7", "size": null, "addressing": "none"}],
    "addressing": "3-byte"})"));
  part.jedec_id.clear();
  // Capacity in the datasheet is per die: two dies of 16 MiB are reported as 32 MiB.
  part.dies = 2;
  const tool::Json stacked = tool::PartJson(part);
  EXPECT_EQ(stacked["jedec_id"], nullptr);
  EXPECT_EQ(stacked["capacity"], 32 << 20) << "every die";
}

}  // namespace
}  // namespace lvdsdxe
