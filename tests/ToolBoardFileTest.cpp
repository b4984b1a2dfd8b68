/*
 * Drives the board-file code in both directions: ParseBoardJson turns JSON into a description,
 * BoardSchema().Write turns a description back into JSON, and BuildBoardConfig resolves a
 * description into the board's final configuration, custom flash part included. The parsing tests
 * use small JSON boards that name a few fields and compare the rest with the default board. Bad
 * values must surface as InputError, either while parsing or while building. The last two tests
 * hold docs/board.md against the schema's field list and the printed default, so a change to a
 * field, its wording or its default needs the same change in the docs.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "tools/board/BoardFile.h"
#include "tools/common/InputError.h"

namespace lvdsdxe {
namespace {

using tool::BoardSchema;
using tool::Json;
using tool::ParseBoardJson;

// Registers merge key by key: 0x50 is replaced, null removes 0x60, and 0x64, which the file leaves
// out, keeps its default. The free-text "comment" must be accepted without affecting the
// configuration.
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
  // The extended bank follows the 128 bytes of the standard one in the image, so extended index
  // 0x99 (153) is image byte 281.
  EXPECT_EQ(description.config.cmos.image[128 + 0x99], 2);
  EXPECT_EQ(description.config.cmos.image[128 + 0x98], 1);  // the default's TraceEnable stays
}

TEST(ToolBoardFile, TheWrittenDefaultReadsBackAsTheDefault) {
  const Json written = tool::DefaultBoardJson();
  const auto description = ParseBoardJson(written, "test");
  // Compared as JSON, so a field that is written but not read back with the same value shows up as
  // a difference.
  EXPECT_EQ(BoardSchema().Write(description), written);
  EXPECT_EQ(written["spi"]["registers"]["0x50"], "0x00000000");
  EXPECT_NE(written["spi"]["comment"].get<std::string>().find("does not allow ROM3"), std::string::npos);
}

// The id EF4019 alone selects the row that supplies the name and the 32 MiB capacity; id_90 and
// page_size then replace that row's own values.
TEST(ToolBoardFile, ACustomPartChangesTheResolvedRow) {
  const auto description =
      ParseBoardJson(Json::parse(R"({"flash": {"jedec_id": "EF4019", "id_90": "EF18", "page_size": 1}})"), "test");
  const auto config = tool::BuildBoardConfig(description, ".");
  ASSERT_TRUE(config.spi.custom_part.has_value());
  EXPECT_EQ(config.spi.custom_part->name, "Winbond W25Q256JV");
  EXPECT_EQ(config.spi.custom_part->capacity, 0x2000000u);
  EXPECT_EQ(config.spi.custom_part->id90, (std::vector<uint8_t>{0xEF, 0x18}));
  EXPECT_EQ(config.spi.custom_part->page_size, 1u);
  // Parsing and building both sit inside the expectation, so the capacity of 5000 may be refused
  // at either stage.
  EXPECT_THROW(tool::BuildBoardConfig(ParseBoardJson(Json::parse(R"({"flash": {"capacity": 5000}})"), "t"), "."),
               tool::InputError);
}

// Any one of the custom-part fields makes a custom part, the named part's row with that field
// changed.
TEST(ToolBoardFile, EachCustomPartFieldAloneChangesThePartsRow) {
  using sim::FlashPartDatasheet;
  // A new custom-part field needs a row here, with a value that differs from the default part's,
  // or the first check in the loop fails.
  const struct {
    const char* flash;  // the board file's "flash" object
    std::function<bool(const FlashPartDatasheet&)> holds;
  } cases[] = {
      {R"({"name": "My part"})", [](const FlashPartDatasheet& p) { return p.name == "My part"; }},
      {R"({"id_90": "EF16"})", [](const FlashPartDatasheet& p) { return p.id90 == std::vector<uint8_t>{0xEF, 0x16}; }},
      {R"({"capacity": "0x2000000"})", [](const FlashPartDatasheet& p) { return p.capacity == 0x2000000u; }},
      {R"({"page_size": 64})", [](const FlashPartDatasheet& p) { return p.page_size == 64u; }},
      {R"({"erase": [{"opcode": "0x21", "size": 4096, "addressing": "4-byte", "time_ns": 1, "max_ns": 2}]})",
       [](const FlashPartDatasheet& p) { return p.erase.size() == 1 && p.erase[0].opcode == 0x21 && p.erase[0].max_ns == 2; }},
      {R"({"protect": {"bits": "0x0C", "bottom_bit": "0x20", "unit": 4096}})",
       [](const FlashPartDatasheet& p) { return p.protect.bits == 0x0C && p.protect.bottom_bit == 0x20 && p.protect.unit == 4096; }},
      {R"({"mode_register": {"opcode": "0x15", "bit": "0x01"}})",
       [](const FlashPartDatasheet& p) { return p.mode_register.opcode == 0x15 && p.mode_register.bit == 0x01; }},
      {R"({"enter_4byte": "0xB7"})", [](const FlashPartDatasheet& p) { return p.enter_4byte == 0xB7; }},
      {R"({"exit_4byte": "0xE9"})", [](const FlashPartDatasheet& p) { return p.exit_4byte == 0xE9; }},
      {R"({"four_byte_read_program": true})", [](const FlashPartDatasheet& p) { return p.four_byte_read_program; }},
      {R"({"program_ns": 123})", [](const FlashPartDatasheet& p) { return p.program_ns == 123u; }},
      {R"({"program_max_ns": 456})", [](const FlashPartDatasheet& p) { return p.program_max_ns == 456u; }},
  };
  // The default board's part with no custom field applied, the baseline for each case.
  const sim::FlashPartDatasheet named = sim::ResolveFlashPart(sim::DefaultBoardConfig().spi);
  for (const auto& c : cases) {
    // Without this check a case could pass although its field was ignored, because the default row
    // met the condition anyway.
    EXPECT_FALSE(c.holds(named)) << c.flash << ": the default part holds it already";
    Json board = Json::object();
    board["flash"] = Json::parse(c.flash);
    const auto config = tool::BuildBoardConfig(ParseBoardJson(board, "test"), ".");
    ASSERT_TRUE(config.spi.custom_part.has_value()) << c.flash;
    EXPECT_TRUE(c.holds(*config.spi.custom_part)) << c.flash;
    // No case sets jedec_id, so a change in one field must leave the id of the named part alone.
    EXPECT_EQ(config.spi.custom_part->jedec_id, named.jedec_id) << c.flash;
  }
}

// A custom part's sizes at their bounds make a part: the smallest erase unit, a part of one
// erase unit and one page, the largest part.
TEST(ToolBoardFile, PartSizesAtTheirBoundsAreTaken) {
  // In order: a 256-byte erase unit, then capacity, page and erase unit all 4096, then 0x10000000
  // bytes, which is 256 MiB. The erase entries also leave out max_ns, which has to be accepted.
  const char* const cases[] = {
      R"({"erase": [{"opcode": 32, "size": 256, "addressing": "current-mode", "time_ns": 1}]})",
      R"({"capacity": 4096, "page_size": 4096, "erase": [{"opcode": 32, "size": 4096, "addressing": "current-mode", "time_ns": 1}]})",
      R"({"capacity": "0x10000000"})",
  };
  for (const char* flash : cases) {
    Json board = Json::object();
    board["flash"] = Json::parse(flash);
    EXPECT_NO_THROW(tool::BuildBoardConfig(ParseBoardJson(board, "test"), ".")) << flash;
  }
}

// Written back, a board shows every value as a file gives it in the written form: hex of the
// field's width, the index of a bank's first byte, records in lists.
TEST(ToolBoardFile, AWrittenBoardShowsEveryValueAsGiven) {
  // The values must already be in the written form, because the comparison is on the JSON itself:
  // an offset given as "0x400" where "0x00400" is written would fail.
  const Json given = Json::parse(R"({
      "cmos": {"standard": {"0x00": "0x05", "0x7F": "0xA0"}, "extended": {"0x00": "0x0A", "0x98": "0x01"}},
      "hob": {"others": [{"type": "0x0004", "body": "0102"}]},
      "cpu": {"msrs": {"0x00000010": "0x0001"}},
      "flash": {"erase": [{"opcode": "0x20", "size": 4096, "addressing": "4-byte", "time_ns": 5, "max_ns": 7},
                          {"opcode": "0xC7", "size": 16777216, "addressing": "none", "time_ns": 9, "max_ns": 9}],
                "protect": {"bits": "0x1C", "bottom_bit": "0x20", "unit": 65536},
                "mode_register": {"opcode": "0x15", "bit": "0x01"}},
      "nvram": {"record": {"store": "backup", "offset": "0x00400", "bytes": [2]},
                "patches": [{"store": "main", "offset": "0x00010", "bytes": [1]}]},
      "faults": {"flash": {"stuck_bits": [{"offset": "0x000010", "mask": "0x01", "value": "0x00"}]}},
      "spi": {"psp": {"use_psp": true, "latency_ns": 5, "status": "EFI_SUCCESS", "result": "0x0000"}}})");
  const Json written = BoardSchema().Write(ParseBoardJson(given, "test"));
  // Flattening maps the JSON pointer of each leaf to its value, so the loop can look up just the
  // leaves given here and ignore the other fields a written board holds.
  const Json flat = written.flatten(), given_flat = given.flatten();
  for (const auto& [pointer, value] : given_flat.items()) {
    ASSERT_TRUE(flat.contains(pointer)) << pointer;
    EXPECT_EQ(flat[pointer], value) << pointer;
  }
  EXPECT_EQ(written["cmos"]["standard"].size(), 2u) << "a bank shows only the bytes that are not zero";
}

// Every bounded number takes its bounds and refuses one step past each, by name.
TEST(ToolBoardFile, BoundedNumbersTakeTheirBoundsAndRefuseOneStepPast) {
  const struct {
    const char* field;  // a JSON pointer into the board file
    uint64_t low, high;
  } cases[] = {
      {"/cpu/tsc_hz", 1'000'000, 100'000'000'000},
      {"/boot/time_limit_ns", 1'000, 3'600'000'000'000},
      {"/spi/byte_ns", 0, 1'000'000'000},
      {"/spi/command_overhead_ns", 0, 1'000'000'000},
      {"/spi/psp/latency_ns", 0, 1'000'000'000},
      {"/flash/program_ns", 0, 1'000'000'000'000},
      {"/flash/program_max_ns", 0, 1'000'000'000'000},
      {"/rtc/year", 2000, 2099},
      {"/rtc/month", 1, 12},
      {"/rtc/day", 1, 31},
      {"/rtc/hours", 0, 23},
      {"/rtc/minutes", 0, 59},
      {"/rtc/seconds", 0, 59},
  };
  // Assigning through a JSON pointer creates the missing objects on the way: "/spi/psp/latency_ns"
  // gives {"spi": {"psp": {"latency_ns": value}}}.
  const auto board = [](const char* field, uint64_t value) {
    Json json = Json::object();
    json[Json::json_pointer(field)] = value;
    return json;
  };
  // Returns the error text, or an empty string when the value is accepted, which then fails the
  // comparison with the expected message.
  const auto refused = [&](const char* field, uint64_t value) {
    try {
      ParseBoardJson(board(field, value), "test");
    } catch (const tool::InputError& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW(ParseBoardJson(board(c.field, c.low), "test")) << c.field << " " << c.low;
    EXPECT_NO_THROW(ParseBoardJson(board(c.field, c.high), "test")) << c.field << " " << c.high;
    // Messages name a field by its dotted path, so "/rtc/month" becomes "rtc.month" and 13 must
    // give "test: rtc.month: expected 1 to 12, got 13".
    std::string path = std::string(c.field).substr(1);
    std::replace(path.begin(), path.end(), '/', '.');
    const std::string bounds = fmt::format("expected {} to {}, got ", c.low, c.high);
    EXPECT_EQ(refused(c.field, c.high + 1), fmt::format("test: {}: {}{}", path, bounds, c.high + 1)) << c.field;
    // The values are unsigned, so one below a lower bound of 0 would wrap to the largest uint64_t
    // instead of giving a negative number.
    if (c.low > 0) {
      EXPECT_EQ(refused(c.field, c.low - 1), fmt::format("test: {}: {}{}", path, bounds, c.low - 1)) << c.field;
    }
  }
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
  // Matches table rows whose first and last cells are in backquotes, which passes over headings
  // and separators. A field row whose default lacks the backquotes is passed over too, and the
  // count below then fails.
  const std::regex row_re(R"re(^\| `([^`]+)` \| (.*) \| `(.*)` \|$)re");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    // Backquotes are dropped from the meaning so that the docs may mark up words that are plain
    // text in the schema. The pieces are copied into the row at once, since the match points into
    // a line that the next getline overwrites.
    if (std::regex_match(line, m, row_re)) rows.push_back({m[1], std::regex_replace(m[2].str(), std::regex("`"), ""), m[3]});
  }
  const auto& fields = BoardSchema().fields;
  // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(rows.size(), fields.size());
  const Json defaults = tool::DefaultBoardJson();
  for (size_t i = 0; i < fields.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(row.path, fields[i].path);
    EXPECT_TRUE(row.meaning.starts_with(fields[i].doc)) << row.path << "\n  docs: " << row.meaning << "\n  tool: " << fields[i].doc;
    if (row.fallback == "see below") continue;
    Json value = defaults;
    // Walks down the dotted path one name at a time: "spi.psp.latency_ns" takes "spi", then "psp",
    // then "latency_ns". At the last name find gives npos, substr clamps the huge count to the
    // rest of the string, and the loop ends.
    for (size_t start = 0, dot = 0; dot != std::string::npos; start = dot + 1) {
      dot = row.path.find('.', start);
      value = value.at(row.path.substr(start, dot - start));
    }
    // The default cell is parsed as JSON, so a string default needs its double quotes inside the
    // backquotes.
    EXPECT_EQ(Json::parse(row.fallback), value) << row.path;
  }
}

TEST(ToolBoardFile, TheDocsShowTheDefaultBoardAsPrinted) {
  std::ifstream in(LVDSDXE_SOURCE_DIR "/docs/board.md");
  std::stringstream docs;
  docs << in.rdbuf();
  const std::string text = docs.str();
  // The sentence, the blank line and the opening fence must stand in the docs exactly like this,
  // since the JSON is taken from right behind them.
  const std::string head = "This is what `lvdsdxe board --default` prints.\n\n```json\n";
  const size_t start = text.find(head);
  ASSERT_NE(start, std::string::npos);
  const size_t body = start + head.size();
  // dump(2) ends without a newline while the docs have one before the closing fence. If that fence
  // is missing, the rest of the document is compared and the test fails.
  EXPECT_EQ(text.substr(body, text.find("```", body) - body), tool::DefaultBoardJson().dump(2) + "\n");
}

}  // namespace
}  // namespace lvdsdxe
