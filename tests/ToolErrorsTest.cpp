#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ToolRun;

struct BadInput {
  const char* name;
  const char* board;  // nullptr: no --board
  std::vector<std::string> args;
  const char* message;  // a part of the one error line
};

class ToolBadInput : public testing::ToolTest, public ::testing::WithParamInterface<BadInput> {};

// Every bad input gets one line on standard error, exit code 2, no report, and no state file.
TEST_P(ToolBadInput, GetsOneClearLineAndWritesNothing) {
  const BadInput& c = GetParam();
  std::vector<std::string> args = c.args;
  if (c.board != nullptr) {
    args.push_back("--board");
    args.push_back(Board("board.json", c.board));
  }
  const auto state = dir_ / "state";
  args.push_back("--state");
  args.push_back(state.string());
  const ToolRun run = Run(args);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(state));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolBadInput,
    ::testing::Values(
        BadInput{"UnknownField", R"({"flash": {"jedek_id": "EF4018"}})", {"boot"}, "flash.jedek_id: unknown field"},
        BadInput{"UnknownSection", R"({"flahs": {}})", {"boot"}, "flahs: unknown field"},
        BadInput{"WrongType", R"({"protocols": {"flash_service": "no"}})", {"boot"},
                 "protocols.flash_service: expected true or false"},
        BadInput{"BadHex", R"({"flash": {"jedec_id": "EF40G8"}})", {"boot"}, "flash.jedec_id: expected a hex string"},
        BadInput{"ShortJedecId", R"({"flash": {"jedec_id": "EF40"}})", {"boot"}, "flash.jedec_id: expected 3 bytes"},
        BadInput{"TooWide", R"({"nvram": {"main_flag": 256}})", {"boot"}, "nvram.main_flag: 0x100 does not fit in 8 bits"},
        BadInput{"ThreeSetupBytes", R"({"hob": {"lvds_setup": [1, 2, 3]}})", {"boot"}, "hob.lvds_setup: expected 2 bytes"},
        BadInput{"BadStore", R"({"nvram": {"record": {"store": "side"}}})", {"boot"}, "nvram.record.store: expected one of"},
        BadInput{"ListElement", R"({"faults": {"flash": {"ignored_opcodes": [6, "x"]}}})", {"boot"},
                 "faults.flash.ignored_opcodes[1]: expected a number"},
        BadInput{"UnknownPart", R"({"flash": {"part": "Nobody X1"}})", {"boot"}, "flash.part: no part \"Nobody X1\""},
        BadInput{"RecordPastTheStore", R"({"nvram": {"record": {"offset": "0x1FFFC"}}})", {"boot"},
                 "nvram.record: 16 bytes at offset 0x1fffc run past the end"},
        BadInput{"BadMonth", R"({"rtc": {"month": 13}})", {"boot"}, "rtc.month: expected 1 to 12, got 13"},
        BadInput{"NotJson", R"({"cpu": )", {"boot"}, "not valid JSON"},
        BadInput{"NotAnObject", R"([1, 2])", {"boot"}, "expected an object"},
        BadInput{"MissingBoardFile", nullptr, {"boot", "--board", "/nonexistent/board.json"}, "/nonexistent/board.json"},
        BadInput{"BadLogName", nullptr, {"boot", "--log", "spi,disk"}, "disk"},
        BadInput{"UnknownOption", nullptr, {"boot", "--fast"}, "--fast"},
        BadInput{"TimelineFolderMissing", nullptr, {"boot", "--timeline", "/nonexistent/boot.svg"}, "--timeline"}),
    [](const auto& info) { return std::string(info.param.name); });

class ToolFiles : public testing::ToolTest {};

TEST_F(ToolFiles, KeptFilesOfTheWrongSizeAreRefusedAndLeftAsTheyAre) {
  for (const char* name : {"flash.bin", "cmos.bin"}) {
    const auto state = dir_ / name;
    std::filesystem::create_directories(state);
    std::ofstream(state / name) << "short";
    const ToolRun run = Run({"boot", "--state", state.string()});
    EXPECT_EQ(run.exit_code, 2) << name;
    EXPECT_NE(run.err.find(std::string(name) + "\": holds 5 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadText(state / name), "short");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state), {}), 1) << "nothing else written";
  }
}

TEST_F(ToolFiles, CmosDecodeRefusesADumpOfAnotherSize) {
  std::ofstream(dir_ / "dump.bin") << std::string(100, '\0');
  const ToolRun run = Run({"cmos", "decode", (dir_ / "dump.bin").string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("holds 100 bytes"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace lvdsdxe
