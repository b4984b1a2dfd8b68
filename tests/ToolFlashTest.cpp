#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ToolRun;

class ToolFlash : public testing::ToolTest {
 protected:
  std::string State() const { return (dir_ / "state").string(); }
  nlohmann::json Flash(std::vector<std::string> args, int exit_code = 0) const {
    args.insert(args.begin(), {"flash", "--json", "--state", State()});
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, exit_code) << run.err;
    return run.out.empty() ? nlohmann::json() : run.Json();
  }
  // The opcodes of a report's SPI log (--log spi).
  static std::vector<int> Opcodes(const nlohmann::json& report) {
    std::vector<int> opcodes;
    for (const auto& command : report["spi_commands"]) opcodes.push_back(std::stoi(command["opcode"].get<std::string>(), nullptr, 16));
    return opcodes;
  }
};

TEST_F(ToolFlash, ProgramsErasesAndReadsThroughTheOperationsTableOnKeptState) {
  const auto data = dir_ / "data.bin";
  std::ofstream(data) << "hello flash";
  // Into the erased sector after the main NVRAM store's first 4 KiB, by processor address.
  const auto programmed = Flash({"--log", "spi", "program", "0xFFBE1000", data.string()});
  EXPECT_EQ(programmed["operation"]["ok"], true);
  EXPECT_EQ(programmed["operation"]["programmed"], 11);
  EXPECT_EQ(programmed["operation"]["translate"], true);
  EXPECT_EQ(Opcodes(programmed).front(), 0x06);  // write enable, then the page program
  EXPECT_EQ(Opcodes(programmed)[1], 0x02);

  const auto read = Flash({"read", "0xBE1000", "11"});  // the same bytes by flash offset
  EXPECT_EQ(read["operation"]["data"], "68656C6C6F20666C617368");
  EXPECT_EQ(read["operation"]["translate"], false);

  const auto erased = Flash({"--log", "spi", "erase", "0xFFBE1000", "0x1000"});
  EXPECT_EQ(erased["operation"]["status_name"], "EFI_SUCCESS");
  const auto opcodes = Opcodes(erased);  // write enable, one 4 KiB erase, then status polls
  ASSERT_GE(opcodes.size(), 2u);
  EXPECT_EQ(opcodes[0], 0x06);
  EXPECT_EQ(opcodes[1], 0x20);
  EXPECT_EQ(std::count(opcodes.begin() + 2, opcodes.end(), 0x05), static_cast<long>(opcodes.size()) - 2);
  EXPECT_EQ(Flash({"read", "0xBE1000", "4"})["operation"]["data"], "FFFFFFFF");
}

TEST_F(ToolFlash, KeepsTheNonVolatileStatusWordAcrossRuns) {
  // W25Q128JV's BP2-0 are non-volatile: a part that holds 1Ch stays protected from run to run,
  // and the kept status word, not the board file, says what it holds.
  const auto board = dir_ / "locked.json";
  std::ofstream(board) << R"({"flash": {"power_up_status": "0x1C"}})";
  const auto data = dir_ / "data.bin";
  std::ofstream(data) << "x";
  const auto program = [&](int exit_code) {
    return Flash({"--board", board.string(), "program", "0xFFBE1000", data.string()}, exit_code);
  };
  EXPECT_EQ(program(1)["operation"]["ok"], false);
  const auto status_file = dir_ / "state" / "flash-status.bin";
  std::ifstream in(status_file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x1C\x00", 2));
  EXPECT_EQ(program(1)["operation"]["ok"], false) << "still protected on the next run";

  std::ofstream(status_file, std::ios::binary | std::ios::trunc) << std::string(2, '\0');
  EXPECT_EQ(program(0)["operation"]["ok"], true);
  std::ofstream(status_file, std::ios::binary | std::ios::trunc) << "x";
  const ToolRun bad = Run({"flash", "--state", State(), "read", "0", "1"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("flash-status.bin\": holds 1 bytes"), std::string::npos) << bad.err;
}

TEST_F(ToolFlash, InfoShowsTheIdentifiedPartAndTheStartupCommands) {
  const auto info = Flash({"--log", "spi", "info"});
  EXPECT_EQ(info["flash"]["name"], "Winbond 25X/Q Series");
  EXPECT_EQ(Opcodes(info).front(), 0x9F);
}

TEST_F(ToolFlash, AMisalignedEraseReportsTheStatusAndExitsWithOne) {
  const auto erased = Flash({"erase", "0x100", "0x1000"}, 1);
  EXPECT_EQ(erased["operation"]["status_name"], "EFI_INVALID_PARAMETER");
  EXPECT_EQ(erased["spi_traffic"]["commands"], 0);
}

TEST_F(ToolFlash, TheFallbackDeviceReadsMappedAddressesAndRefusesChanges) {
  const std::string fallback = Board("fallback.json", R"({"spi": {"present": false}})");
  const auto mapped = Flash({"--board", fallback, "read", "0xFFBE0200", "13"});
  EXPECT_EQ(mapped["flash"]["name"], "Unknown Flash Device");
  EXPECT_EQ(mapped["operation"]["data"], "4C564453536574757044617461");
  EXPECT_EQ(Flash({"--board", fallback, "read", "0x200", "4"}, 1)["operation"]["unread"], 4);
  EXPECT_EQ(Flash({"--board", fallback, "erase", "0xFFBE0000", "0x1000"}, 1)["operation"]["status_name"], "EFI_UNSUPPORTED");
}

TEST_F(ToolFlash, RefusesWithoutAnIdentifiedPartOrAMappedAddressAndWritesNothing) {
  const std::string unknown = Board("unknown.json", R"({"flash": {"jedec_id": "123456"}})");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"flash", "--board", unknown, "--state", State(), "read", "0", "16"},
           {"flash", "--state", State(), "read", "0x2000000", "16"},
           {"flash", "--state", State(), "read", "0xFFFFFFF0", "32"},
           {"flash", "--state", State(), "erase", "0", "zero"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(State()));
  }
  EXPECT_NE(Run({"flash", "--board", unknown, "info"}).err.find("no flash part was identified"), std::string::npos);
}

}  // namespace
}  // namespace lvdsdxe
