#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/board/BoardFile.h"
#include "tools/common/InputError.h"

namespace lvdsdxe {
namespace {

using tool::BoardSchema;
using tool::Json;
using tool::ParseBoardJson;

TEST(ToolBoardFile, AFileChangesOnlyTheFieldsItNames) {
  const auto description = ParseBoardJson(
      Json::parse(R"({"nvram": {"backup_flag": "0xF0"}, "spi": {"registers": {"0x50": 1, "0x60": null}},
                      "cmos": {"extended": {"0x99": 2}}, "comment": "a board for the backup store"})"),
      "test");
  const sim::BoardConfig defaults = sim::DefaultBoardConfig();
  EXPECT_EQ(description.config.nvram.backup_flag, 0xF0);
  EXPECT_EQ(description.config.nvram.main_flag, defaults.nvram.main_flag);
  const auto& registers = description.config.spi.controller.registers;
  EXPECT_EQ(registers.at(0x50), 1u);
  EXPECT_FALSE(registers.contains(0x60));
  EXPECT_EQ(registers.at(0x64), defaults.spi.controller.registers.at(0x64));
  EXPECT_EQ(description.config.cmos.image[128 + 0x99], 2);
  EXPECT_EQ(description.config.cmos.image[128 + 0x98], 1);  // the default's TraceEnable stays
}

TEST(ToolBoardFile, TheWrittenDefaultReadsBackAsTheDefault) {
  const Json written = tool::DefaultBoardJson();
  const auto description = ParseBoardJson(written, "test");
  EXPECT_EQ(BoardSchema().Write(description), written);
  EXPECT_EQ(written["spi"]["registers"]["0x50"], "0x00000000");
  EXPECT_NE(written["spi"]["comment"].get<std::string>().find("does not allow ROM3"), std::string::npos);
}

TEST(ToolBoardFile, ACustomPartChangesTheResolvedRow) {
  const auto description =
      ParseBoardJson(Json::parse(R"({"flash": {"jedec_id": "EF4019", "id_90": "EF18", "page_size": 1}})"), "test");
  const auto config = tool::BuildBoardConfig(description, ".");
  ASSERT_TRUE(config.spi.custom_part.has_value());
  EXPECT_EQ(config.spi.custom_part->name, "Winbond W25Q256JV");
  EXPECT_EQ(config.spi.custom_part->capacity, 0x2000000u);
  EXPECT_EQ(config.spi.custom_part->id90, (std::vector<uint8_t>{0xEF, 0x18}));
  EXPECT_EQ(config.spi.custom_part->page_size, 1u);
  EXPECT_THROW(tool::BuildBoardConfig(ParseBoardJson(Json::parse(R"({"flash": {"capacity": 5000}})"), "t"), "."),
               tool::InputError);
}

TEST(ToolBoardFile, TheDocsDescribeEveryField) {
  std::ifstream in(LVDSDXE_SOURCE_DIR "/docs/board.md");
  ASSERT_TRUE(in) << "docs/board.md";
  std::stringstream docs;
  docs << in.rdbuf();
  for (const auto& field : BoardSchema().fields) {
    EXPECT_NE(docs.str().find("`" + field.path + "`"), std::string::npos) << field.path;
  }
}

}  // namespace
}  // namespace lvdsdxe
