#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

// docs/board.md's tables are the field list a user reads: every field in the order the tool
// writes them, with the tool's own words (the docs may say more) and the default board's value.
TEST(ToolBoardFile, TheDocsDescribeEveryFieldAsTheToolDoes) {
  std::ifstream in(LVDSDXE_SOURCE_DIR "/docs/board.md");
  ASSERT_TRUE(in) << "docs/board.md";
  struct Row {
    std::string path, meaning, fallback;
  };
  std::vector<Row> rows;
  const std::regex row_re(R"re(^\| `([^`]+)` \| (.*) \| `(.*)` \|$)re");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, row_re)) rows.push_back({m[1], std::regex_replace(m[2].str(), std::regex("`"), ""), m[3]});
  }
  const auto& fields = BoardSchema().fields;
  ASSERT_EQ(rows.size(), fields.size());
  const Json defaults = tool::DefaultBoardJson();
  for (size_t i = 0; i < fields.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(row.path, fields[i].path);
    EXPECT_TRUE(row.meaning.starts_with(fields[i].doc)) << row.path << "\n  docs: " << row.meaning << "\n  tool: " << fields[i].doc;
    if (row.fallback == "see below") continue;
    Json value = defaults;
    for (size_t start = 0, dot = 0; dot != std::string::npos; start = dot + 1) {
      dot = row.path.find('.', start);
      value = value.at(row.path.substr(start, dot - start));
    }
    EXPECT_EQ(Json::parse(row.fallback), value) << row.path;
  }
}

}  // namespace
}  // namespace lvdsdxe
