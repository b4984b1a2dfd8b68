// flash wp and flash status: a kept part's write protection is read, unprotected and protected
// again from the command line, after each family's datasheet rules, and every change reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;
using testing::ToolRun;

class ToolWriteProtect : public testing::ToolTest {
 protected:
  std::string State() const { return (dir_ / "state").string(); }
  ToolRun Flash(const std::string& part, std::vector<std::string> args) const {
    args.insert(args.begin(), {"flash", "--state", State(), "--part", part, "--json"});
    return Run(args);
  }
  // The protected runs a report names, as "first+length" strings.
  static std::vector<std::string> Runs(const ToolRun& run, const char* key = "protected") {
    std::vector<std::string> runs;
    const nlohmann::json report = run.Json();
    for (const auto& r : report["operation"][key]) {
      runs.push_back(r["offset"].get<std::string>() + "+" + std::to_string(r["length"].get<uint64_t>()));
    }
    return runs;
  }
};

// Parts whose protection bits are non-volatile: the range asked, the one the layout gives (the
// smallest that covers it), and the status bytes the kept state then holds.
struct KeptCase {
  const char* part;
  const char* first;
  const char* length;
  std::string protected_run;
  std::string status_file;
  const char* bits;  // as wp status names them
};

TEST_F(ToolWriteProtect, UnprotectsAndProtectsAgainAKeptPartOfEachFamily) {
  const KeptCase cases[] = {
      {"Winbond W25Q128JV", "0xF00000", "1M", "0xF00000+1048576", std::string("\x8C\x00", 2),
       "BP0=1 BP1=1 BP2=0 TB=0 SEC=0 CMP=0 SRWD=1"},
      // CMP in status register 2 with BP2-1: the lower half, the complement of the top half.
      {"Winbond W25Q128JV", "0", "0x7F0000", "0x0+8388608", std::string("\xB8\x00", 2),
       "BP0=0 BP1=1 BP2=1 TB=1 SEC=0 CMP=0 SRWD=1"},
      {"Macronix MX25L12835F", "0xFF0000", "64K", "0xFF0000+65536", std::string("\x84\x00", 2),
       "BP0=1 BP1=0 BP2=0 BP3=0 SRWD=1"},
      {"GigaDevice GD25Q128C", "0", "64K", "0x0+262144", std::string("\xA4\x00", 2),
       "BP0=1 BP1=0 BP2=0 TB=1 SEC=0 CMP=0 SRWD=1"},
      // TBPROT in the configuration register (bit 5), written with status register 1.
      {"Spansion S25FL256S", "0", "64K", "0x0+524288", std::string("\x84\x20", 2), "BP0=1 BP1=0 BP2=0 TB=1 SRWD=1"},
      {"Micron MT25QL256ABA", "0", "64K", "0x0+65536", std::string("\xA4\x00", 2),
       "BP0=1 BP1=0 BP2=0 BP3=0 TB=1 SRWD=1"},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.part + std::string(" ") + c.first);
    std::filesystem::remove_all(State());
    ASSERT_EQ(Flash(c.part, {"wp", "disable"}).exit_code, 0);
    const ToolRun enable = Flash(c.part, {"wp", "enable", "--range", c.first, c.length});
    ASSERT_EQ(enable.exit_code, 0) << enable.out << enable.err;
    EXPECT_EQ(Runs(enable), std::vector{c.protected_run});
    EXPECT_EQ(ReadText(dir_ / "state" / "flash-status.bin"), c.status_file);
    const std::vector<std::string> listed = Runs(Flash(c.part, {"wp", "list"}), "ranges");
    EXPECT_NE(std::ranges::find(listed, c.protected_run), listed.end());

    // The next command powers the part up from the kept status: protected, and said so.
    const ToolRun status = Flash(c.part, {"wp", "status"});
    EXPECT_EQ(Runs(status), std::vector{c.protected_run});
    EXPECT_TRUE(status.Json()["operation"]["bits"]["SRWD"].get<bool>());
    const ToolRun text = Run({"flash", "--state", State(), "wp", "status"});
    EXPECT_NE(text.out.find(std::string("protect bits   ") + c.bits + "\n"), std::string::npos) << text.out;
    const std::string first = c.protected_run.substr(0, c.protected_run.find('+'));
    EXPECT_EQ(Flash(c.part, {"erase", "--range", first, "64K"}).exit_code, 1);

    const ToolRun disable = Flash(c.part, {"wp", "disable"});
    ASSERT_EQ(disable.exit_code, 0) << disable.out;
    EXPECT_TRUE(Runs(disable).empty());
    EXPECT_EQ(ReadText(dir_ / "state" / "flash-status.bin"), std::string(2, '\0'));
    EXPECT_EQ(Flash(c.part, {"erase", "--range", first, "64K"}).exit_code, 0);
  }
}

// Parts whose protection comes back at every power-up: a change holds for its own command and
// says so; a layout that cannot cover the range is refused, naming what it can express.
TEST_F(ToolWriteProtect, VolatileAndOtherLayoutsFollowTheirDatasheets) {
  struct Case {
    const char* part;
    std::string at_power_up;  // what wp status finds
    int enable_exit;
    std::string enabled;  // the run wp enable --range 0x10000 64K gives
    bool kept_status;     // the status bits are non-volatile, so the state keeps them
    const char* power_up_status = nullptr;  // the board's, else the part's own
    const char* next_power_up = nullptr;    // what a change says the next power-up gives back
  };
  const Case cases[] = {
      // Atmel: every sector protected at power-up; 0x36 protects the one asked.
      {"Atmel AT25DF321A", "0x0+4194304", 0, "0x10000+65536", false, nullptr,
       "gives back status 0x00 with every sector protected"},
      // SPRL set at power-up: the sectors change only once a status write has cleared it.
      {"Atmel AT25DF321A", "0x0+4194304", 0, "0x10000+65536", false, "0x8C",
       "gives back status 0x80 with every sector protected"},
      // SST 25VF: BP3-0 set at power-up; BP value 1 protects the top 64 KiB only, so the
      // lower half (TB-less 25VF: value 5, the whole part) is the nearest cover.
      {"SST 25VF016B", "0x0+2097152", 0, "0x0+2097152", false, nullptr, "gives back status 0x1C"},
      // SST 26VF: every block write-locked at power-up; the block protection register locks the
      // 64 KiB block asked.
      {"SST 26VF064B", "0x0+8388608", 0, "0x10000+65536", true, nullptr, "write-locks every block again"},
      // M45PE: no protection bits at all.
      {"Numonyx M45PE80", "", 2, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part + std::string(c.power_up_status ? " powering up with " : "") + (c.power_up_status ? c.power_up_status : ""));
    std::filesystem::remove_all(State());
    const std::string board = (dir_ / "board.json").string();
    std::ofstream(board) << nlohmann::json{{"flash", {{"part", c.part}, {"power_up_status", c.power_up_status ? nlohmann::json(c.power_up_status) : nlohmann::json(nullptr)}}}};
    const auto Flash = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"flash", "--state", State(), "--board", board, "--json"});
      return Run(args);
    };
    const ToolRun status = Flash({"wp", "status"});
    ASSERT_EQ(status.exit_code, 0) << status.err;
    EXPECT_EQ(status.Json()["operation"]["name"], "wp-status");
    EXPECT_EQ(Runs(status), c.at_power_up.empty() ? std::vector<std::string>{} : std::vector{c.at_power_up});
    const ToolRun enable = Flash({"wp", "enable", "--range", "0x10000", "64K"});
    EXPECT_EQ(enable.exit_code, c.enable_exit) << enable.out << enable.err;
    if (c.enable_exit == 0) {
      EXPECT_EQ(Runs(enable), std::vector{c.enabled});
    } else {
      EXPECT_NE(enable.err.find("lvdsdxe: "), std::string::npos);
    }
    const ToolRun disable = Run({"flash", "--state", State(), "--board", board, "wp", "disable"});
    EXPECT_EQ(disable.exit_code, 0) << disable.out << disable.err;
    if (c.next_power_up != nullptr) {
      EXPECT_NE(disable.out.find(c.next_power_up), std::string::npos) << disable.out;
    }
    EXPECT_EQ(Runs(Flash({"wp", "disable"})), std::vector<std::string>{});
    // Without --range: the whole part (Atmel: global protect).
    if (c.enable_exit == 0) {
      EXPECT_EQ(Runs(Flash({"wp", "enable"})), std::vector{c.at_power_up});
      // One byte past a 64 KiB boundary takes the next sector (or block) too.
      const std::vector<std::string> past = Runs(Flash({"wp", "enable", "--range", "0x10000", "0x10001"}));
      EXPECT_EQ(past, std::vector{c.enabled == "0x10000+65536" ? std::string("0x10000+131072") : c.enabled});
    }
    EXPECT_EQ(std::filesystem::exists(dir_ / "state" / "flash-status.bin"), c.kept_status);
  }
}

// SST26VF032B's block protection register (DS20005218, its Block-Protection Register table):
// written highest byte first, bits 79-64 the 8 KiB blocks' (read-lock, write-lock) pairs, the
// top four from 0x3FE000 down, then the bottom four from 0x006000 down; 63 and 62 the top and
// bottom 32 KiB blocks; 61-0 the 64 KiB blocks from 0x010000 up.
TEST_F(ToolWriteProtect, Sst26WriteLocksTheBlocksARangeMeetsForItsOwnCommand) {
  const char* part = "SST 26VF032B";
  const ToolRun status = Flash(part, {"wp", "status"});
  ASSERT_EQ(status.exit_code, 0) << status.err;
  EXPECT_EQ(status.Json()["operation"]["block_protection"], "0x5555FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Runs(status), std::vector<std::string>{"0x0+4194304"});
  EXPECT_EQ(status.Json()["operation"]["read_locked"], nlohmann::json::array());
  EXPECT_TRUE(status.Json()["operation"]["volatile"].get<bool>());
  const ToolRun status_text = Run({"flash", "--part", part, "wp", "status"});
  EXPECT_NE(status_text.out.find("protect bits   none\n"
                                 "block register 0x5555FFFFFFFFFFFFFFFF (0x72)\n"
                                 "protected      0x0-0x3FFFFF (write-locked blocks)\n"
                                 "read-locked    nothing\n"
                                 "write protect  the part has no status-register protect bit\n"
                                 "volatile       every power-up (every command) write-locks every block; the programmer "
                                 "sends the global unlock (0x98) before it writes\n"),
            std::string::npos)
      << status_text.out;
  struct Case {
    const char* first;
    const char* length;
    const char* bpr;
    std::string locked;
    std::string asked;
  };
  const Case cases[] = {
      // 0x3000-0x8FFF meets the 8 KiB blocks at 0x2000, 0x4000, 0x6000 (bits 66, 68, 70) and the
      // bottom 32 KiB block (62).
      {"0x3000", "0x6000", "0x00544000000000000000", "0x2000+57344", "0x3000+24576"},
      // The top 32 KiB block (63) and the four 8 KiB blocks above it (72, 74, 76, 78).
      {"0x3F0000", "64K", "0x55008000000000000000", "0x3F0000+65536", "0x3F0000+65536"},
      // The 64 KiB blocks at 0x10000 and 0x20000: bits 0 and 1.
      {"0x1FFFF", "2", "0x00000000000000000003", "0x10000+131072", "0x1FFFF+2"},
      {"0x3E0000", "64K", "0x00002000000000000000", "0x3E0000+65536", "0x3E0000+65536"},  // bit 61
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const ToolRun enable = Flash(part, {"wp", "enable", "--range", c.first, c.length});
    ASSERT_EQ(enable.exit_code, 0) << enable.out << enable.err;
    EXPECT_EQ(enable.Json()["operation"]["name"], "wp-enable");
    EXPECT_EQ(enable.Json()["operation"]["block_protection"], c.bpr);
    EXPECT_EQ(Runs(enable), std::vector{c.locked});
    EXPECT_EQ(Runs(enable, "asked"), std::vector{c.asked});
  }
  const ToolRun text = Run({"flash", "--state", State(), "wp", "enable", "--range", "0x3000", "0x6000"});
  EXPECT_NE(text.out.find("wp enable      block protection register 0x00544000000000000000: write-locked 0x2000-0xFFFF "
                          "(asked 0x3000-0x8FFF; the blocks that cover it); the register is volatile: the next power-up "
                          "(the next command) write-locks every block again\n"),
            std::string::npos)
      << text.out;
  // Every command is a power-up: what the last one locked is gone, every block is locked again,
  // and the programmer's global unlock still lets a write through.
  EXPECT_EQ(Runs(Flash(part, {"wp", "status"})), std::vector<std::string>{"0x0+4194304"});
  const ToolRun disable = Flash(part, {"wp", "disable"});
  ASSERT_EQ(disable.exit_code, 0) << disable.out;
  EXPECT_EQ(disable.Json()["operation"]["name"], "wp-disable");
  EXPECT_EQ(disable.Json()["operation"]["block_protection"], "0x00000000000000000000");
  EXPECT_TRUE(Runs(disable).empty());
  const ToolRun disable_text = Run({"flash", "--state", State(), "wp", "disable"});
  EXPECT_NE(disable_text.out.find("wp disable     global unlock (0x98): the block protection register reads "
                                  "0x00000000000000000000, nothing write-locked; the register is volatile"),
            std::string::npos)
      << disable_text.out;
  EXPECT_EQ(Flash(part, {"erase", "--range", "0x3F0000", "64K"}).exit_code, 0);
  const ToolRun list = Flash(part, {"wp", "list"});
  EXPECT_EQ(Runs(list, "blocks").size(), 72u);
  EXPECT_EQ(list.Json()["operation"]["ranges"], nlohmann::json::array());
  EXPECT_NE(Run({"flash", "--state", State(), "wp", "list"})
                .out.find("wp list        any run of whole blocks of the block protection register (72 blocks: the "
                          "edge blocks at each end, 64 KiB blocks between)\n"),
            std::string::npos);
}

// A part that does not take the register write or the global unlock fails the command, saying
// what it reads.
TEST_F(ToolWriteProtect, Sst26ChangesThatThePartIgnoresFail) {
  struct Case {
    const char* ignored;
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {Case{"0x42", {"wp", "enable", "--range", "0", "4K"}, "failed: the block protection register write of 0x00010000000000000000 was ignored: the part reads 0x5555FFFF"},
                        Case{"0x06", {"wp", "enable"}, "failed: the write-enable latch stays 0 after write enable (status 0x00)"},
                        Case{"0x98", {"wp", "disable"}, "after the global unlock (0x98) the block protection register reads 0x5555FFFFFFFFFFFFFFFF, which still write-locks 0x0-0x3FFFFF"}}) {
    SCOPED_TRACE(c.ignored);
    std::filesystem::remove_all(State());
    const std::string board = (dir_ / "board.json").string();
    std::ofstream(board) << R"({"flash": {"part": "SST 26VF032B"}, "faults": {"flash": {"ignored_opcodes": [")" << c.ignored
                         << R"("]}}})";
    std::vector<std::string> args = {"flash", "--state", State(), "--board", board};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}

TEST_F(ToolWriteProtect, WpLowWithSrwdLocksTheStatusRegister) {
  const std::string board = (dir_ / "board.json").string();
  std::ofstream(board) << R"({"flash": {"part": "Winbond W25Q128JV", "write_protect_pin_low": true}})";
  const auto flash = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"flash", "--state", State(), "--board", board});
    return Run(args);
  };
  ASSERT_EQ(flash({"wp", "enable"}).exit_code, 0);
  const std::string kept = ReadText(dir_ / "state" / "flash-status.bin");
  EXPECT_EQ(kept, std::string("\x9C\x00", 2));  // the whole part, SRWD set
  const ToolRun status = Run({"flash", "--state", State(), "wp", "status"});
  EXPECT_NE(status.out.find("board holds WP# low: the status register is locked"), std::string::npos) << status.out;
  EXPECT_TRUE(Run({"flash", "--state", State(), "--json", "wp", "status"}).Json()["operation"]["status_locked"].get<bool>());
  const ToolRun disable = Run({"flash", "--state", State(), "wp", "disable"});
  EXPECT_EQ(disable.exit_code, 1);
  EXPECT_NE(disable.out.find("was ignored"), std::string::npos) << disable.out;
  EXPECT_NE(disable.out.find("WP# low"), std::string::npos) << disable.out;
  EXPECT_EQ(Run({"flash", "--state", State(), "status", "write", "0"}).exit_code, 1);
  // Status register 1 already reads as asked: the ignored second byte alone fails the write.
  const ToolRun second = Run({"flash", "--state", State(), "status", "write", "0x9C", "0x40"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_NE(second.out.find("status-write   failed: the status write of SR1 0x9C, register 2 (0x35) 0x40 was ignored: "
                            "the part reads SR1 0x9E, register 2 (0x35) 0x00"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(ReadText(dir_ / "state" / "flash-status.bin"), kept);
}

// The lines that say what a layout gives: the nearest cover of a range, what a power-up gives
// back, and what wp list offers (an Atmel part: sectors, no ranges; a part without protection
// bits: none).
TEST_F(ToolWriteProtect, EachLayoutSaysWhatItGives) {
  struct Case {
    const char* board;
    std::vector<std::string> args;
    const char* line;
    const char* json_ranges = nullptr;  // wp list's "ranges" under --json
  };
  const Case cases[] = {
      {R"({"flash": {"part": "GigaDevice GD25Q128C"}})", {"wp", "enable", "--range", "0", "64K"},
       "wp enable      SR1 0xA4, register 2 (0x35) 0x00: protected 0x0-0x3FFFF (asked 0x0-0xFFFF; the nearest range the "
       "part's protection expresses that covers it), SRWD 1 (locked once WP# is low)\n"},
      // A power-up status without SWP bits leaves every sector unprotected.
      {R"({"flash": {"part": "Atmel AT25DF321A", "power_up_status": "0x00"}})", {"wp", "status"},
       "volatile       every power-up gives back status 0x00\n"},
      {R"({"flash": {"part": "Winbond W25Q128JV"}})", {"wp", "list"},
       "wp list        40 ranges\n  nothing\n  0xFFF000-0xFFFFFF (4 KiB)\n", "0x0+0"},
      {R"({"flash": {"part": "Atmel AT25DF321A"}})", {"wp", "list"},
       "wp list        any run of whole 64 KiB sectors (sector protection registers)\n", ""},
      {R"({"flash": {"part": "Numonyx M45PE80"}})", {"wp", "list"},
       "wp list        no range: the part's status register has no protection bits to set\n", "0x0+0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    std::vector<std::string> args = {"flash", "--board", Board("board.json", c.board)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun text = Run(args);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find(c.line), std::string::npos) << text.out;
    if (c.json_ranges == nullptr) continue;
    args.insert(args.begin() + 1, "--json");
    const ToolRun json = Run(args);
    ASSERT_TRUE(json.Json()["operation"]["ranges"].is_array()) << json.out;
    const std::vector<std::string> ranges = Runs(json, "ranges");
    EXPECT_EQ(ranges.empty() ? "" : ranges.front(), c.json_ranges);
  }
}

TEST_F(ToolWriteProtect, StatusReadAndWriteTheRawRegisters) {
  const ToolRun write = Flash("Winbond W25Q128JV", {"status", "write", "0x1C", "0x40"});
  ASSERT_EQ(write.exit_code, 0) << write.err;
  const ToolRun read = Flash("Winbond W25Q128JV", {"status", "read"});
  EXPECT_EQ(read.Json()["operation"]["status1"], "0x1C");
  EXPECT_EQ(read.Json()["operation"]["register2"], "0x40");
  EXPECT_EQ(ReadText(dir_ / "state" / "flash-status.bin"), std::string("\x1C\x40", 2));
  struct Refused {
    const char* part;
    std::vector<std::string> args;
    const char* says;
  };
  for (const Refused& r : {Refused{"Winbond W25Q128JV", {"status", "write", "0x100"}, "SR1: a register holds one byte"},
                           Refused{"Macronix MX25L12835F", {"status", "write", "0", "0"}, "takes one status byte"},
                           Refused{"Winbond W25Q128JV", {"wp", "enable", "--range", "0xFF0000", "128K"}, "run past the part's end"},
                           Refused{"Winbond W25Q128JV", {"wp", "enable", "--range", "16M", "1"}, "run past the part's end"}}) {
    std::filesystem::remove_all(State());
    const ToolRun run = Flash(r.part, r.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "state"));
  }
}

}  // namespace
}  // namespace lvdsdxe
