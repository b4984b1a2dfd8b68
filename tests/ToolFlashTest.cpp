// lvdsdxe flash: the flash programmer's read, write, verify and erase, and the flash client's
// operations through the loaded image, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include <fmt/format.h>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;
using testing::ToolRun;

// Also the address just past the part: offsets run from 0 to 0xFFFFFF, and an image file of the
// whole part has this size.
constexpr size_t k16MiB = 16 << 20;

// Runs share one state folder inside the test's own directory, so each Flash() call finds the part
// as the last one left it. Tests that need a fresh part, another part size or another status word
// delete State() between runs.
class ToolFlash : public testing::ToolTest {
 protected:
  std::string State() const { return (dir_ / "state").string(); }
  std::string FlashBin() const { return (dir_ / "state" / "flash.bin").string(); }

  // `flash --json --state STATE args...`, whose report is on standard output.
  nlohmann::json Flash(std::vector<std::string> args, int exit_code = 0) const {
    // The common options go in front, so args may start with further options of flash, such as
    // --part or --board, before the subcommand.
    args.insert(args.begin(), {"flash", "--json", "--state", State()});
    const ToolRun run = Run(args);
    // EXPECT, not ASSERT: ASSERT returns without a value, which a function with a result cannot
    // do. The standard error text goes with the failure, as a failed run may have no report.
    EXPECT_EQ(run.exit_code, exit_code) << run.err;
    return run.out.empty() ? nlohmann::json() : run.Json();
  }
  std::string File(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps every byte as given, and the temporary stream closes with this statement,
    // so the file is complete when its path is returned. A name used before is overwritten.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  static std::string Random(size_t size, unsigned seed) {
    // The standard fixes the numbers mt19937 yields for a seed, so an image is the same on each
    // run and machine. Only the low eight bits of each number are kept.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }
  // The opcodes of a report's SPI log (--log spi).
  static std::vector<int> Opcodes(const nlohmann::json& report) {
    std::vector<int> opcodes;
    for (const auto& command : report["spi_commands"]) {
      // With base 16 stoi skips the 0x prefix: "0x9F" gives 159. One log entry can stand for many
      // folded status reads, so the list may be shorter than the bus traffic.
      opcodes.push_back(std::stoi(command["opcode"].get<std::string>(), nullptr, 16));
    }
    return opcodes;
  }
};

TEST_F(ToolFlash, WritesTheWholePartThenOnlyWhatDiffersAndReadsItBack) {
  std::string image = Random(k16MiB, 1);
  const std::string file = File("image.bin", image);
  const auto first = Flash({"write", file});
  EXPECT_EQ(first["operation"]["verified"], true);
  EXPECT_TRUE(ReadText(FlashBin()) == image);

  // A byte whose bits only go from 1 to 0 needs no erase; one that needs a 1 back costs one sector.
  image[0x123456] = static_cast<char>(image[0x123456] & 0xF0);
  // Inverting the byte turns its 0 bits into 1, and flash gets a 1 back only by erasing. The rest
  // of that sector has to be programmed again afterwards.
  image[0x800000] = static_cast<char>(~image[0x800000]);
  const auto second = Flash({"write", File("image.bin", image)});
  EXPECT_EQ(second["operation"]["erased"], 0x1000);
  // One byte for 0x123456, which is only programmed, and at most the 0x1000 of the erased sector.
  // It is an upper limit because bytes of 0xFF need no programming after an erase.
  EXPECT_LE(second["operation"]["programmed"].get<int>(), 1 + 0x1000);
  EXPECT_TRUE(ReadText(FlashBin()) == image);

  const std::string changed = File("image.bin", image);
  const auto again = Flash({"write", changed, "--log", "spi"});
  EXPECT_EQ(again["operation"]["erased"], 0);
  EXPECT_EQ(again["operation"]["programmed"], 0);
  const auto opcodes = Opcodes(again);
  // 0x03 reads data and 0x05 reads the status register; a write enable, 0x06, would show that the
  // tool set out to change a part that already holds the image.
  EXPECT_TRUE(std::all_of(opcodes.begin(), opcodes.end(), [](int op) { return op == 0x03 || op == 0x05; }));

  EXPECT_EQ(Flash({"verify", changed})["operation"]["first_difference"], nullptr);
  const auto out = (dir_ / "read.bin").string();
  Flash({"read", "--out", out});
  EXPECT_TRUE(ReadText(out) == image);
}

TEST_F(ToolFlash, ARangeKeepsTheRestOfItsEraseUnits) {
  const std::string image = Random(k16MiB, 2);
  Flash({"write", File("image.bin", image)});
  const std::string patch(16, '\xA5');
  // The 16 bytes lie inside the sector from 0x1000 to 0x1FFF. Getting 0xA5 over random bytes takes
  // an erase of it, so the tool has to put back the 8 bytes before the patch and the 0xFE8 behind
  // it.
  Flash({"write", File("patch.bin", patch), "--range", "0x1008", "16"});
  std::string expected = image;
  expected.replace(0x1008, 16, patch);
  EXPECT_TRUE(ReadText(FlashBin()) == expected);
  // The range may also be taken from a whole-part image.
  Flash({"write", File("image.bin", image), "--range", "0x1000", "0x1000"});
  EXPECT_TRUE(ReadText(FlashBin()) == image);
}

TEST_F(ToolFlash, AFailedOperationSaysWhy) {
  const std::string image = Random(k16MiB, 3);
  const std::string file = File("image.bin", image);
  struct Case {
    const char* board;
    std::vector<std::string> args;
    std::string why;
  };
  // Each run has to end with exit code 1 and an error that contains why. The 801.562 ms are just
  // over 800, twice a maximum of 400 ms. 0x1000000 is the first address that three bytes cannot
  // express. For the stuck bit, & 0xFE gives what the part returns with bit 0 held at 0, so the
  // image byte at 0x4321 must have that bit set, or nothing would differ; another seed may break
  // this.
  for (const Case& c : std::vector<Case>{
           {R"({"flash": {"power_up_status": "0x1C"}})", {"write", file},
            "the status register reads 0x1C, whose block protection covers 0x0-0xFFFFFF"},
           {R"({"flash": {"power_up_status": "0x04"}})", {"erase"}, "0x0-0xFFFFFF is write-protected: the status register reads 0x04, whose block protection covers 0xFC0000-0xFFFFFF"},
           {R"({"faults": {"flash": {"never_ready": true}}})", {"erase", "--range", "0xBE0000", "0x1000"},
            "erase of 0xBE0000-0xBE0FFF: the part still reads busy (status 0x03) after 801.562 ms, twice the datasheet's maximum"},
           {R"({"faults": {"flash": {"stuck_bits": [{"offset": "0x4321", "mask": "0x01", "value": "0x00"}]}}})",
            {"write", file},
            fmt::format("verify after the write: the byte at 0x4321 reads 0x{:02X}, the image has 0x{:02X}",
                        image[0x4321] & 0xFE, static_cast<uint8_t>(image[0x4321]))},
           // 32 MiB on a part that reaches 16 MiB with 3 address bytes and has no other way.
           {R"({"flash": {"capacity": 33554432}})", {"read", "--range", "0x1000000", "16", "--out", "/dev/null"},
            "\"Winbond W25Q128JV\" holds 32 MiB but has no 4-byte opcodes, no 4-byte mode and no extended address "
            "register, so only its first 16 MiB can be addressed"},
           {R"({"faults": {"flash": {"ignored_opcodes": [6]}}})", {"write", file},
            "erase of 0xBE0000-0xBE0FFF: the write-enable latch stays 0 after write enable (status 0x00)"},
       }) {
    // A kept status word wins over the board's power_up_status, so without this the 0x1C of the
    // first case could reach the next one, which expects 0x04.
    std::filesystem::remove_all(State());
    std::vector<std::string> args = {"--board", Board("board.json", c.board)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string error = Flash(args, 1)["operation"]["error"];
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // A difference found by verify names its first address.
  std::filesystem::remove_all(State());
  Flash({"write", file});
  std::string other = image;
  other[0x654321] ^= 1;
  const auto verified = Flash({"verify", File("other.bin", other)}, 1);
  EXPECT_EQ(verified["operation"]["first_difference"], "0x654321");
}

// An erase sends one command per aligned run that fills a larger erase, the last run of the
// range too; units that read erased already are left alone.
TEST_F(ToolFlash, AnEraseTakesTheLargestCommandsThatFitTheRange) {
  // Random bytes make sure there is something to erase, since blank units are skipped. The range
  // ends at 0x1000000, the end of the part; 0xFE8000 is a multiple of 32 KiB but not of 64 KiB, so
  // the split is 0x8000 + 0x10000 = 0x18000.
  Flash({"write", File("patch.bin", Random(0x18000, 8)), "--range", "0xFE8000", "0x18000"});
  const auto erased = Flash({"erase", "--range", "0xFE8000", "0x18000"});
  EXPECT_EQ(erased["operation"]["offset"], "0xFE8000");
  EXPECT_EQ(erased["operation"]["erased"], 0x18000);
  const auto& by_opcode = erased["spi_traffic"]["by_opcode"];
  // value() gives 0 for an opcode that was not sent; [] on a const JSON object needs the key to be
  // present.
  EXPECT_EQ(by_opcode.value("0x52", 0), 1) << by_opcode;  // 32 KiB at 0xFE8000
  EXPECT_EQ(by_opcode.value("0xD8", 0), 1) << by_opcode;  // 64 KiB at 0xFF0000, the range's end
  EXPECT_EQ(by_opcode.value("0x20", 0), 0) << by_opcode;
}

TEST_F(ToolFlash, PartsChosenOnTheCommandLineWithoutABoardFile) {
  // 64 MiB through the 4-byte opcodes; 32 MiB through the 4-byte mode alone.
  const std::string image = Random(64 << 20, 4);
  const auto big = Flash({"--part", "Winbond W25Q512JV", "write", File("big.bin", image)});
  EXPECT_EQ(big["part"]["capacity"], 64 << 20);
  EXPECT_EQ(big["part"]["addressing"], "4-byte opcodes");
  EXPECT_TRUE(ReadText(FlashBin()) == image);
  // Two dies of 32 MiB: write, read, verify and erase take both.
  std::filesystem::remove_all(State());
  const std::string stacked = "Winbond W25M512JV";
  const auto written = Flash({"--part", stacked, "write", File("big.bin", image)});
  EXPECT_EQ(written["operation"]["verified"], true);
  EXPECT_EQ(written["part"]["capacity"], 64 << 20);
  EXPECT_EQ(written["part"]["dies"], 2);
  EXPECT_TRUE(ReadText(FlashBin()) == image);
  const std::string whole = (dir_ / "whole.bin").string();
  Flash({"--part", stacked, "read", "--out", whole});
  EXPECT_TRUE(ReadText(whole) == image) << "all 64 MiB, not the first die alone";
  Flash({"--part", stacked, "verify", File("big.bin", image)});
  Flash({"--part", stacked, "erase"});
  EXPECT_TRUE(ReadText(FlashBin()) == std::string(64 << 20, '\xFF'));
  std::filesystem::remove_all(State());
  // Switching off the 4-byte read and program opcodes leaves the address mode as the way to reach
  // the upper 16 MiB.
  const std::string mode_only = Board("mode.json", R"({"flash": {"part": "Micron N25Q256A", "four_byte_read_program": false}})");
  const std::string half = image.substr(0, 32 << 20);
  const std::string half_file = File("half.bin", half);
  Flash({"--board", mode_only, "write", half_file});
  EXPECT_TRUE(ReadText(FlashBin()) == half);
  // The last 256 bytes: 0x1FFFF00 + 0x100 = 0x2000000, the end of 32 MiB. An address cut to three
  // bytes would read 0xFFFF00 instead.
  const auto verified = Flash({"--board", mode_only, "verify", half_file, "--range", "0x1FFFF00", "0x100", "--log", "spi"});
  EXPECT_EQ(Opcodes(verified)[0], 0x06) << "write enable first: this part switches modes only after it";
  EXPECT_EQ(Opcodes(verified)[1], 0xB7);
  EXPECT_EQ(verified["spi_commands"][2]["sent"], "01FFFF00") << "4 address bytes";

  std::filesystem::remove_all(State());
  EXPECT_EQ(Flash({"--jedec-id", "C22018", "erase"})["part"]["name"], "Macronix MX25L12835F");
  const ToolRun unknown = Run({"flash", "--part", "Nobody X1", "erase"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("--part: no part \"Nobody X1\""), std::string::npos) << unknown.err;
}

TEST_F(ToolFlash, ReadsGoToStandardOutputOrAsHexdumpShowsThem) {
  Flash({"write", File("image.bin", Random(k16MiB, 5))});
  const ToolRun raw = Run({"flash", "--state", State(), "read", "--range", "0x10", "0x20"});
  ASSERT_EQ(raw.exit_code, 0) << raw.err;
  EXPECT_EQ(raw.out, ReadText(FlashBin()).substr(0x10, 0x20));
  EXPECT_NE(raw.err.find("read "), std::string::npos) << "the report goes to standard error";
  EXPECT_EQ(Run({"flash", "--state", State(), "read", "--range", "0x10", "0x20", "--out", "-"}).out, raw.out);

  // The default board's main store holds runs of one byte, which the dump folds; the range
  // starts off a line.
  const std::string whole = (dir_ / "whole.bin").string();
  ASSERT_EQ(Run({"flash", "read", "--out", whole}).exit_code, 0);
  const ToolRun hex = Run({"flash", "read", "--range", "0xBE0003", "0x400", "--hex"});
  const std::string dumped = (dir_ / "hexdump.txt").string();
  // The system's hexdump is the reference, so the test needs it installed. Both dumps start at
  // 0xBE0003, three bytes off a 16-byte line.
  const std::string command = "hexdump -C -s 0xBE0003 -n 0x400 " + whole + " > " + dumped;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(hex.out, ReadText(dumped));
  // A lone * stands for repeated lines; finding it proves that the range exercised the folding.
  EXPECT_NE(hex.out.find("\n*\n"), std::string::npos);
}

TEST_F(ToolFlash, CommandsThatOnlyReadLeaveTheKeptStateAlone) {
  const std::string file = File("image.bin", Random(k16MiB, 6));
  Flash({"write", file});
  // The time stamp also catches a rewrite with identical bytes, which comparing contents would
  // miss.
  const auto flash_time = std::filesystem::last_write_time(FlashBin());
  const std::string cmos = ReadText(dir_ / "state" / "cmos.bin");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info"}, {"verify", file}, {"read", "--out", (dir_ / "r.bin").string()},
           {"client", "read", "0", "16", "--out", (dir_ / "r.bin").string()}}) {
    Flash(args);
  }
  EXPECT_EQ(std::filesystem::last_write_time(FlashBin()), flash_time);
  EXPECT_EQ(ReadText(dir_ / "state" / "cmos.bin"), cmos);
  std::filesystem::remove_all(State());
  Flash({"info"});
  EXPECT_FALSE(std::filesystem::exists(State()));
}

TEST_F(ToolFlash, WholeChipReportsStaySmall) {
  const std::string file = File("image.bin", Random(k16MiB, 7));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"write", file}, {"erase"}, {"read", "--out", (dir_ / "r.bin").string()}}) {
    const ToolRun run = Run([&] {
      std::vector<std::string> all = {"flash", "--json", "--state", State()};
      all.insert(all.end(), args.begin(), args.end());
      return all;
    }());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // 16 MiB is 65,536 pages of 256 bytes, so a report that spent even 16 bytes on each page
    // program would reach this 1 MiB limit.
    EXPECT_LT(run.out.size(), 1u << 20);
  }
}

TEST_F(ToolFlash, TheSpiLogFoldsTheBusyPollsOfEachWait) {
  // The client erase of the main store's first sector: write enable, the erase, one wait.
  const auto erased = Flash({"--log", "spi", "client", "erase", "0xFFBE0000", "0x1000"});
  EXPECT_EQ(erased["operation"]["status_name"], "EFI_SUCCESS");
  const auto& log = erased["spi_commands"];
  // ASSERT because the lines below index the entries: write enable, sector erase, the folded busy
  // reads and the last status read, which finds the part ready.
  ASSERT_EQ(log.size(), 4u) << log;
  EXPECT_EQ(log[0]["opcode"], "0x06");
  EXPECT_EQ(log[1]["opcode"], "0x20");
  EXPECT_EQ(log[2]["opcode"], "0x05");
  EXPECT_GT(log[2]["reads"].get<int>(), 1000);
  EXPECT_GT(log[2]["busy_us"].get<double>(), 1000.0) << "a sector erase takes milliseconds";
  // Bit 0 is busy and bit 1 the write-enable latch, both set during the erase; the 00 of the last
  // read has both clear.
  EXPECT_EQ(log[2]["status"], "0x03");
  EXPECT_EQ(log[3]["received"], "00");
  const uint64_t commands = erased["spi_traffic"]["commands"];
  // Three commands are logged one to one, and the folded entry adds its reads: 1500 busy reads
  // would make 1503 commands, 1501 of them 0x05.
  EXPECT_EQ(commands, 3 + log[2]["reads"].get<uint64_t>());
  EXPECT_EQ(erased["spi_traffic"]["minimum"]["commands"], 3) << "the least: one status read";
  EXPECT_EQ(erased["spi_traffic"]["by_opcode"]["0x05"], 1 + log[2]["reads"].get<uint64_t>());

  const ToolRun text = Run({"flash", "--log", "spi", "client", "erase", "0xFFBE0000", "0x1000"});
  EXPECT_TRUE(text.out.starts_with("SPI log\n")) << text.out;
  EXPECT_NE(text.out.find("status reads, busy (0x03)"), std::string::npos) << text.out;
}

TEST_F(ToolFlash, ClientProgramsErasesAndReadsThroughTheOperationsTable) {
  const auto data = File("data.bin", "hello flash");
  // Into the erased sector after the main NVRAM store's first 4 KiB, by processor address.
  const auto programmed = Flash({"--log", "spi", "client", "program", "0xFFBE1000", data});
  // The 16 MiB part is mapped just below 4 GiB, so 0xFFBE1000 - 0xFF000000 = 0xBE1000, the offset
  // the read below uses. A processor address is translated and an offset is not, which the
  // translate field reports.
  EXPECT_EQ(programmed["operation"]["ok"], true);
  EXPECT_EQ(programmed["operation"]["programmed"], 11);
  EXPECT_EQ(programmed["operation"]["translate"], true);
  EXPECT_EQ(programmed["operation"]["address"], "0xFFBE1000");
  EXPECT_EQ(Opcodes(programmed).front(), 0x06);  // write enable, then the page program
  EXPECT_EQ(Opcodes(programmed)[1], 0x02);
  // At least write enable, one page program and one status read, as the 11 bytes fit one page.
  EXPECT_EQ(programmed["spi_traffic"]["minimum"]["commands"], 3) << programmed["spi_traffic"];

  const auto out = (dir_ / "out.bin").string();
  const auto read = Flash({"client", "read", "0xBE1000", "11", "--out", out});  // the same bytes by flash offset
  EXPECT_EQ(read["operation"]["translate"], false);
  EXPECT_EQ(ReadText(out), "hello flash");

  // 0x100 is not a multiple of the 4 KiB sector. The refusal comes before the bus is used, hence
  // no SPI command; the status is UEFI's error bit, bit 63, with code 2.
  const auto misaligned = Flash({"client", "erase", "0x100", "0x1000"}, 1);
  EXPECT_EQ(misaligned["operation"]["status_name"], "EFI_INVALID_PARAMETER");
  EXPECT_EQ(misaligned["operation"]["status"], "0x8000000000000002");
  EXPECT_EQ(misaligned["spi_traffic"]["commands"], 0);
}

// A client erase that stops at a protected block says how far it got, as the part holds it:
// the range goes to the library in 1 MiB pieces, and what the pieces before the failing one
// erased is counted.
TEST_F(ToolFlash, AClientEraseStoppedByProtectionSaysHowFarItGot) {
  // Zeros are the opposite of erased bytes, so the contents show afterwards which half the erase
  // reached.
  ASSERT_EQ(Run({"flash", "--state", State(), "write", File("zeros.bin", std::string(2 << 20, '\0')), "--range",
                 "0xE00000", "0x200000"}).exit_code, 0);
  ASSERT_EQ(Run({"flash", "--state", State(), "wp", "enable", "--range", "0xF00000", "0x100000"}).exit_code, 0);
  const auto erased = Flash({"client", "erase", "0xE00000", "0x200000"}, 1);
  EXPECT_EQ(erased["operation"]["status_name"], "EFI_DEVICE_ERROR");
  EXPECT_EQ(erased["operation"]["erased"], 0x100000);
  const std::string flash = ReadText(FlashBin());
  EXPECT_EQ(flash.substr(0xE00000, 0x100000), std::string(0x100000, '\xFF'));
  EXPECT_EQ(flash.substr(0xF00000, 0x100000), std::string(0x100000, '\0'));
  // Crosses the boundary: the sector at 0xEFF000 is open and the one at 0xF00000 protected, so
  // 0x1000 of the 0x2000 bytes are counted. The open sector was blank already from the erase above
  // and still counts.
  const ToolRun text = Run({"flash", "--state", State(), "client", "erase", "0xEFF000", "0x2000"});
  EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1),
            "client erase   8192 bytes at flash offset 0xEFF000: EFI_DEVICE_ERROR after 0x1000 bytes\n");
}

// The simulated time in the unit that reads best, whatever the operation's length; JSON keeps µs.
TEST_F(ToolFlash, SaysTheSimulatedTimeInTheUnitThatReadsBest) {
  const struct {
    std::vector<std::string> args;
    std::string unit;
    std::string commands;  // how the traffic line counts them
  } cases[] = {
      {{"read", "--range", "0", "16", "--out", "read.bin"}, "µs", "1 command"},
      {{"write", "--range", "0", "4096", "page.bin"}, "ms", "[0-9]+ commands"},
      {{"erase"}, "s", "[0-9]+ commands"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"flash", "--state", State()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The table's last argument is a placeholder for write and read: paths depend on dir_, so the
    // real one replaces it here.
    if (c.args[0] == "write") args.back() = File("page.bin", std::string(4096, '\0'));
    if (c.args[0] == "read") args.back() = (dir_ / "read.bin").string();
    const ToolRun run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string& report = run.out;
    // Asks for 1.000 to 999.999, so 0.950 ms or 1200.000 µs would fail as the wrong unit. The
    // single space before the unit keeps "ms" from matching "s".
    EXPECT_TRUE(std::regex_search(report, std::regex("\nsimulated time [1-9][0-9]{0,2}\\.[0-9]{3} " + c.unit + "\n")))
        << c.args[0] << ":\n" << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nSPI traffic +" + c.commands + ", ")))
        << c.args[0] << ":\n" << report;
  }
}

TEST_F(ToolFlash, KeepsTheNonVolatileStatusWordAcrossRuns) {
  // W25Q128JV's BP2-0 are non-volatile: a part that holds 1Ch stays protected from run to run,
  // and the kept status word, not the board file, says what it holds.
  const auto board = dir_ / "locked.json";
  std::ofstream(board) << R"({"flash": {"power_up_status": "0x1C"}})";
  const auto data = dir_ / "data.bin";
  std::ofstream(data) << "x";
  // The board says 0x1C on every call, so a different outcome can come only from the kept status
  // file.
  const auto program = [&](int exit_code) {
    return Flash({"--board", board.string(), "client", "program", "0xFFBE1000", data.string()}, exit_code);
  };
  EXPECT_EQ(program(1)["operation"]["ok"], false);
  const auto status_file = dir_ / "state" / "flash-status.bin";
  std::ifstream in(status_file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x1C\x00", 2));
  EXPECT_EQ(program(1)["operation"]["ok"], false) << "still protected on the next run";

  // Clears the protection in the kept file while the board still says 0x1C; that the next program
  // succeeds shows which of the two wins.
  std::ofstream(status_file, std::ios::binary | std::ios::trunc) << std::string(2, '\0');
  EXPECT_EQ(program(0)["operation"]["ok"], true);
  std::ofstream(status_file, std::ios::binary | std::ios::trunc) << "x";
  const ToolRun bad = Run({"flash", "--state", State(), "read", "--range", "0", "1"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("flash-status.bin\": holds 1 bytes"), std::string::npos) << bad.err;
}

TEST_F(ToolFlash, InfoShowsTheIdentifiedPartAndTheStartupCommands) {
  const auto info = Flash({"--log", "spi", "info"});
  EXPECT_EQ(info["flash"]["name"], "Winbond 25X/Q Series");
  EXPECT_EQ(Opcodes(info).front(), 0x9F);
}

TEST_F(ToolFlash, TheFallbackDeviceReadsMappedAddressesAndRefusesChanges) {
  const std::string fallback = Board("fallback.json", R"({"spi": {"present": false}})");
  const auto out = (dir_ / "out.bin").string();
  const auto mapped = Flash({"--board", fallback, "client", "read", "0xFFBE0200", "13", "--out", out});
  EXPECT_EQ(mapped["flash"]["name"], "Unknown Flash Device");
  EXPECT_EQ(ReadText(out), "LVDSSetupData");
  // 0x200 is a flash offset and not a mapped address, so with spi.present false nothing is read
  // and all 4 bytes stay unread.
  EXPECT_EQ(Flash({"--board", fallback, "client", "read", "0x200", "4", "--out", out}, 1)["operation"]["unread"], 4);
  EXPECT_EQ(Flash({"--board", fallback, "client", "erase", "0xFFBE0000", "0x1000"}, 1)["operation"]["status_name"],
            "EFI_UNSUPPORTED");
}

TEST_F(ToolFlash, RefusesBadRangesAndPartsAndWritesNothing) {
  const std::string unknown = Board("unknown.json", R"({"flash": {"jedec_id": "123456"}})");
  const std::string small = File("small.bin", "small");
  // The reasons differ: 0xFFFFFFF0 + 32 passes 4 GiB, 0x800 is not on a sector boundary, 0xFFFFF0
  // + 0x20 ends at 0x1000010, 16 bytes past the part, five bytes are neither a whole image nor the
  // four of the range, and --part is not taken together with --board.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"flash", "--board", unknown, "--state", State(), "client", "read", "0", "16"},
           {"flash", "--state", State(), "client", "read", "0x2000000", "16"},
           {"flash", "--state", State(), "client", "read", "0xFFFFFFF0", "32"},
           {"flash", "--state", State(), "client", "erase", "0", "zero"},
           {"flash", "--state", State(), "erase", "--range", "0x800", "0x1000"},
           {"flash", "--state", State(), "read", "--range", "0xFFFFF0", "0x20"},
           {"flash", "--state", State(), "write", small},
           {"flash", "--state", State(), "write", small, "--range", "0", "4"},
           {"flash", "--board", Board("b.json", "{}"), "--part", "Winbond W25Q512JV", "erase"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2) << args.back() << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(State()));
  }
  EXPECT_NE(Run({"flash", "--board", unknown, "info"}).err.find("no flash part was identified"), std::string::npos);
}

}  // namespace
}  // namespace lvdsdxe
