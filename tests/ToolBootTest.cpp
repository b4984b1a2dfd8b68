/*
 * Runs the tool's boot command on various boards through the fixture's Run and checks the exit
 * code, the JSON report and the text report. Two parameterized suites take a board as JSON and
 * state what it must lead to, one as whole text lines and one as values at JSON pointers. Other
 * tests compare separate runs with each other, which relies on a repeated boot giving the same
 * simulated times. The kept-state test needs its two boots in order over one directory, and the
 * timeline test parses the SVG that the tool draws. ReadableDuration and SpiTrafficSection are
 * called directly, without a process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <vector>

#include <fmt/format.h>

#include "tests/support/ToolProcess.h"
#include "tools/common/Report.h"
#include "tools/common/SpiTrafficSection.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;
using testing::ToolRun;

constexpr char kUnsupported[] = "0x8000000000000003";  // EFI_UNSUPPORTED, as JSON shows statuses

// Adds nothing to ToolTest; it gives these tests their suite name and is the base of both
// parameterized fixtures.
class ToolBoot : public testing::ToolTest {};

// The baseline for the other cases: the HOB supplies the bytes 1 and 3, the flags 0xE0 and 0xFF
// lead to the main store, and the differing record there is patched and written back.
TEST_F(ToolBoot, DefaultBoardPatchesTheMainStoreFromTheHob) {
  const ToolRun run = Run({"boot", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto r = run.Json();
  EXPECT_EQ(r["status"], "0x0000000000000000");
  EXPECT_EQ(r["status_name"], "EFI_SUCCESS");
  // Whole objects are compared here and for nvram and windows, so an added or renamed key in the
  // report fails as well as a wrong value.
  EXPECT_EQ(r["setup"], (nlohmann::json{{"source", "hob"}, {"lvds_control", 1}, {"panel_type", 3}}));
  EXPECT_EQ(r["nvram"], (nlohmann::json{{"main_flag", 0xE0}, {"backup_flag", 0xFF}, {"store_address", "0xFFBE0000"},
                                        {"key_offset", "0x200"}, {"patched", true}, {"written_back", true}}));
  const auto& flash = r["flash"];
  EXPECT_EQ(flash["name"], "Winbond 25X/Q Series");
  EXPECT_EQ(flash["jedec_id"], "EF4018");
  EXPECT_EQ(flash["capacity"], 0x1000000);
  EXPECT_EQ(flash["page_size"], 256);
  EXPECT_EQ(flash["sector_size"], 4096);
  EXPECT_EQ(flash["addressing_mode"], 3);
  EXPECT_EQ(flash["command_set"]["ReadId"], "0x9F");
  EXPECT_EQ(flash["command_set"]["WriteEnable"], "0x06");
  EXPECT_EQ(flash["command_set"].size(), 11u);
  EXPECT_EQ(r["windows"], (nlohmann::json{{"rom2_base", "0xFF000000"}, {"rom2_size", 0x1000000}, {"rom3_enabled", false}}));
  // Two hex digits a byte: 27 bytes give 54 characters. The extended CMOS bank further down is 512
  // characters for 256 bytes in the same way.
  EXPECT_EQ(r["pcd_snapshot"].get<std::string>().size(), 2 * 27u);
  // Allocated less freed leaves three buffers, yet leaked is 0: buffers the driver still holds on
  // purpose are not counted as leaks.
  EXPECT_EQ(r["pool"]["allocated"], 4);
  EXPECT_EQ(r["pool"]["freed"], 1);
  EXPECT_EQ(r["pool"]["leaked"], 0);
  EXPECT_TRUE(r["debug_service"].is_array());
  EXPECT_EQ(r["cmos"]["extended"].get<std::string>().size(), 512u);
  EXPECT_EQ(r["cmos"]["trace"]["current"]["file_name"], "LVDSDxe");
  EXPECT_EQ(r["cmos"]["trace"]["current"]["line"], 119);
  EXPECT_GT(r["simulated_us"].get<double>(), 0);
  EXPECT_FALSE(r.contains("spi_commands"));
}

// Looks for fragments in any place and order; the exact lines are the business of the
// parameterized text cases.
TEST_F(ToolBoot, HumanReportNamesStatusSourcePartAndStore) {
  const ToolRun run = Run({"boot"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* text : {"EFI_SUCCESS", "LVDS setup HOB", "\"Winbond 25X/Q Series\"", "16 MiB", "main store at 0xFFBE0000",
                           "written back", "LVDSDxe:119", "simulated time"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
}

struct TextCase {
  // Also becomes the last part of the test's name, so it must be unique in its suite and made of
  // letters, digits or underscores.
  const char* name;
  const char* board;
  std::vector<std::string> lines;  // whole lines of the text report
};

class ToolBootText : public ToolBoot, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ToolBootText, TheTextReportSaysWhatTheBoardLeadsTo) {
  const TextCase& c = GetParam();
  const ToolRun run = Run({"boot", "--board", Board("board.json", c.board)});
  // Exit code 1 is allowed because some boards make the boot end in an error status, and the
  // report is still printed then.
  ASSERT_LE(run.exit_code, 1) << run.err;
  for (const std::string& line : c.lines) {
    // The newlines on both sides force a match of a whole line, and the one put before the output
    // lets the very first line match too.
    EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.out;
  }
}

// Each case lists just the lines its board changes, apart from the default board, which covers
// nearly the whole report. In the backup case there is neither a HOB nor a variable, so the setup
// falls to the default bytes 2 and 0; the record already holds [2, 0], and the report must say
// that nothing was written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolBootText,
    ::testing::Values(
        TextCase{"DefaultBoard", "{}",
                 {"status         0x0 EFI_SUCCESS", "setup bytes    LvdsControl 0x01, PanelType 0x03, from the LVDS setup HOB",
                  "NVRAM flags    main 0xE0, backup 0xFF",
                  "NVRAM store    main store at 0xFFBE0000; \"LVDSSetupData\" at store offset 0x200; bytes patched and the "
                  "store written back",
                  "flash part     \"Winbond 25X/Q Series\", JEDEC id EF4018, 16 MiB (0x1000000 bytes), page 256, sector "
                  "4096, 3-byte addressing",
                  "command set    Program 02 ReadData 03 SectorErase 20 BlockErase D8 ReadStatus 05 ReadId 9F WriteStatus 01 "
                  "EnableWriteStatus 00 WriteEnable 06",
                  "flash windows  ROM2 0xFF000000, 16 MiB; ROM3 not enabled", "pool           4 allocated, 1 freed, 0 leaked",
                  "debug service  0 calls"}},
        TextCase{"BackupStoreAlreadyHoldingTheDefault",
                 R"({"hob": {"lvds_setup": null}, "nvram": {"backup_flag": "0xF0", "record": {"store": "backup", "offset": "0x400", "bytes": [2, 0]}}})",
                 {"setup bytes    LvdsControl 0x02, PanelType 0x00, from the default (no readable variable)",
                  "NVRAM flags    main 0xE0, backup 0xF0",
                  "NVRAM store    backup store at 0xFFC00000; \"LVDSSetupData\" at store offset 0x400; nothing written"}},
        TextCase{"FailingWriteBack", R"({"faults": {"flash_service": {"write_error": "EFI_DEVICE_ERROR"}}})",
                 {"NVRAM store    main store at 0xFFBE0000; \"LVDSSetupData\" at store offset 0x200; bytes patched, but the "
                  "write-back failed"}},
        TextCase{"NoFlashService", R"({"protocols": {"flash_service": false}})", {"NVRAM store    not read"}},
        TextCase{"NoPcdProtocol", R"({"protocols": {"pcd": false}})",
                 {"debug service  1 call",
                  "  [0x80000000] [AmdCfgPcdBufLibDxeConstructor] LocateProtocol: gPcdProtocolGuid, Status: Not Found"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolBoot, TheFirstLineNamesTheBoardAsGiven) {
  // Each entry pairs the extra arguments that choose the board with the first line they must
  // produce; no extra arguments means the built-in default.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "LvdsDxe on the default board\n"},
      {{"--part", "W25Q128JV"}, "LvdsDxe on the default board with part \"W25Q128JV\"\n"},
      {{"--jedec-id", "EF4018"}, "LvdsDxe on the default board with the part of JEDEC id EF4018\n"},
  };
  for (const auto& [source, line] : cases) {
    std::vector<std::string> args = {"boot"};
    args.insert(args.end(), source.begin(), source.end());
    const std::string out = Run(args).out;
    EXPECT_TRUE(out.starts_with(line)) << out.substr(0, out.find('\n'));
  }
}

// Each log alone adds its own list and no other; the CMOS accesses read the same in text.
TEST_F(ToolBoot, EachLogAddsOnlyItsOwnList) {
  const std::pair<const char*, const char*> logs[] = {
      {"spi", "spi_commands"}, {"cmos", "cmos_accesses"}, {"uefi", "service_calls"}};
  for (const auto& [log, key] : logs) {
    const auto r = Run({"boot", "--json", "--log", log}).Json();
    // Compares pointers, not text. That works because both names come from the same array, so they
    // are equal exactly when they are the same entry.
    for (const auto& [other, other_key] : logs) EXPECT_EQ(r.contains(other_key), other == log) << log << ": " << other_key;
  }
  const auto accesses = Run({"boot", "--json", "--log", "cmos"}).Json()["cmos_accesses"];
  ASSERT_FALSE(accesses.empty());
  const auto& first = accesses[0];  // the trace area's TraceEnable, read first
  EXPECT_EQ(first["bank"], "extended");
  EXPECT_EQ(first["index"], "0x98");
  EXPECT_EQ(first["write"], false);
  const std::string text = Run({"boot", "--log", "cmos"}).out;
  // The header carries the total count and the first access must follow directly beneath it. The
  // numbers come from the JSON run and the text from another, so both boots must reach this access
  // at the same simulated time.
  EXPECT_NE(text.find(fmt::format("\nCMOS accesses  {}\n{:>14.3f} µs  read  extended [0x98] 0x{}\n", accesses.size(),
                                  first["time_us"].get<double>(), first["value"].get<std::string>().substr(2))),
            std::string::npos)
      << text;
}

// The SPI log reads the same in text as in JSON, line by line: the time, the opcode, the bytes
// sent and received (cut after 32), a wait's status reads and how long it stayed busy, and the
// path when it is not the controller's.
TEST_F(ToolBoot, TheSpiLogReadsTheSameInTextAsInJson) {
  const auto commands = Run({"boot", "--json", "--log", "spi"}).Json()["spi_commands"];
  const std::string text = Run({"boot", "--log", "spi"}).out;
  // 64 hex digits are 32 bytes. A transfer of 33 bytes has 66 digits and shows the first 64
  // followed by "...", while one of exactly 32 is shown whole.
  const auto cut = [](const std::string& hex) { return hex.size() > 64 ? hex.substr(0, 64) + "..." : hex; };
  std::string expected = "\nSPI log\n";
  for (const auto& c : commands) {
    expected += fmt::format("{:>14.3f} µs  {}", c["time_us"].get<double>(), c["opcode"].get<std::string>().substr(2));
    // An entry with "reads" is a wait for the part to become ready: many status reads folded into
    // one line, which shows their number and last status in place of the bytes sent and received.
    if (c.contains("reads")) {
      // The JSON gives microseconds and ReadableDuration takes nanoseconds. Rounding removes the
      // floating-point error of the product, so 12.345 becomes 12345 and not 12344.
      expected += fmt::format("  {} status reads, busy ({}), {}", c["reads"].get<int>(), c["status"].get<std::string>(),
                              tool::ReadableDuration(std::llround(c["busy_us"].get<double>() * 1000)));
    } else {
      if (!c["sent"].get<std::string>().empty()) expected += "  sent " + cut(c["sent"]);
      if (!c["received"].get<std::string>().empty()) expected += "  received " + cut(c["received"]);
    }
    if (c["path"] == "flash service") expected += "  (flash service)";
    expected += "\n";
  }
  // The expected log is searched for as one block, so a missing, extra or reordered line fails,
  // not just a wrong one.
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  // These two look at the expected text itself: if the boot had no flash service command or no
  // wait, the comparison above would pass without having tested those forms.
  EXPECT_NE(expected.find("  received 00  (flash service)\n"), std::string::npos) << "the log shows both paths";
  EXPECT_NE(expected.find(" status reads, busy (0x03), "), std::string::npos) << "and the waits";
}

TEST(ToolReadableDuration, EachDurationInTheUnitThatReadsBest) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 ns"},           {999, "999 ns"},          {1'000, "1.000 µs"},           {12'345, "12.345 µs"},
      {999'999, "999.999 µs"}, {1'000'000, "1.000 ms"}, {169'944'469, "169.944 ms"}, {1'000'000'000, "1.000 s"}, {2'500'000'000, "2.500 s"}};
  for (const auto& [ns, text] : cases) EXPECT_EQ(tool::ReadableDuration(ns), text) << ns;
}

// Every opcode the part received is counted under its own name, 0x00 and 0xFF as well.
TEST(ToolSpiTraffic, CountsEveryOpcodeUnderItsOwnName) {
  // The total of 4 commands agrees with the counts per opcode, 1 + 2 + 1. 0x00 and 0xFF are the
  // ends of the opcode range, where a count is most easily lost.
  sim::SpiCommandCounts used;
  used.commands = 4;
  used.bus_bytes = 9;
  used.by_opcode[0x00] = 1;
  used.by_opcode[0x05] = 2;
  used.by_opcode[0xFF] = 1;
  const tool::ReportSection section = tool::SpiTrafficSection(used, 1'500, std::nullopt);
  // Opcodes come in ascending order, and those with no count are left out of both forms.
  EXPECT_EQ(section.value["by_opcode"].dump(), R"({"0x00":1,"0x05":2,"0xFF":1})");
  EXPECT_NE(section.text.find("\n  by opcode    00 x1, 05 x2, FF x1\n"), std::string::npos) << section.text;
}

TEST_F(ToolBoot, LogsListTheSpiCommandsCmosAccessesAndServiceCallsInOrder) {
  // A comma-separated list turns on several logs in one run.
  const auto r = Run({"boot", "--json", "--log", "spi,cmos,uefi"}).Json();
  ASSERT_FALSE(r["spi_commands"].empty());
  EXPECT_EQ(r["spi_commands"][0]["opcode"], "0x9F");
  EXPECT_EQ(r["spi_commands"][0]["received"], "EF4018");
  EXPECT_FALSE(r["cmos_accesses"].empty());
  EXPECT_FALSE(r["service_calls"].empty());
  double last = 0;
  // Equal times are allowed, so the log has to be in order but two entries may share a time stamp.
  for (const auto& command : r["spi_commands"]) {
    EXPECT_GE(command["time_us"].get<double>(), last);
    last = command["time_us"].get<double>();
  }
}

struct BoardCase {
  const char* name;
  const char* board;
  int exit_code;
  // The pairs form one JSON object from pointer to value; nullptr stands for a JSON null in the
  // report.
  nlohmann::json expect;  // values at JSON pointers of the report
};

class ToolBootBoards : public ToolBoot, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(ToolBootBoards, ReportsWhatTheBoardLeadsTo) {
  const BoardCase& c = GetParam();
  const ToolRun run = Run({"boot", "--json", "--board", Board("board.json", c.board)});
  // The exit code must follow the reported status, 0 for success and 1 for an error, so each case
  // states both sides of a board's outcome.
  ASSERT_EQ(run.exit_code, c.exit_code) << run.err << run.out;
  const auto r = run.Json();
  for (const auto& [pointer, value] : c.expect.items()) {
    EXPECT_EQ(r[nlohmann::json::json_pointer(pointer)], value) << pointer;
  }
}

// The setup bytes come from the HOB, else from the variable, else from the default 2 and 0. In
// VariablePath the HOB is null, so the variable's [4, 5] become lvds_control 4 and panel_type 5.
// RecordAlreadyHoldsTheHobBytes stores [1, 3], the bytes the HOB gives, so nothing is patched.
// FailingWriteBack separates the two steps: patched is true although written_back is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolBootBoards,
    ::testing::Values(
        BoardCase{"VariablePath", R"({"hob": {"lvds_setup": null}, "variables": {"LVDSSetupData": [4, 5]}})", 0,
                  {{"/setup/source", "variable"}, {"/setup/lvds_control", 4}, {"/setup/panel_type", 5},
                   {"/nvram/patched", true}}},
        BoardCase{"NoVariableGivesTheDefault", R"({"hob": {"lvds_setup": null}})", 0,
                  {{"/setup/source", "default"}, {"/setup/lvds_control", 2}, {"/setup/panel_type", 0},
                   {"/nvram/patched", false}, {"/nvram/written_back", false}}},
        BoardCase{"NoFlashService", R"({"protocols": {"flash_service": false}})", 1,
                  {{"/status", kUnsupported}, {"/status_name", "EFI_UNSUPPORTED"}, {"/nvram/store_address", nullptr},
                   {"/nvram/key_offset", nullptr}, {"/nvram/written_back", false}}},
        BoardCase{"UnknownPartWithoutFallback", R"({"flash": {"jedec_id": "123456"}})", 0,
                  {{"/flash/name", nullptr}, {"/flash/jedec_id", "000000"}, {"/nvram/written_back", true}}},
        BoardCase{"UnknownPartWithFallback", R"({"spi": {"present": false}})", 0,
                  {{"/flash/name", "Unknown Flash Device"}, {"/flash/jedec_id", "554E4B"},
                   {"/flash/capacity", 0x2000000}}},
        BoardCase{"BackupStore",
                  R"({"nvram": {"backup_flag": "0xF0", "record": {"store": "backup", "offset": "0x400", "bytes": [2, 0]}}})",
                  0,
                  {{"/nvram/main_flag", 0xE0}, {"/nvram/backup_flag", 0xF0}, {"/nvram/store_address", "0xFFC00000"},
                   {"/nvram/key_offset", "0x400"}, {"/nvram/patched", true}}},
        BoardCase{"RecordAlreadyHoldsTheHobBytes", R"({"nvram": {"record": {"bytes": [1, 3]}}})", 0,
                  {{"/nvram/key_offset", "0x200"}, {"/nvram/patched", false}, {"/nvram/written_back", false}}},
        BoardCase{"FailingWriteBack", R"({"faults": {"flash_service": {"write_error": "EFI_DEVICE_ERROR"}}})", 1,
                  {{"/status_name", "EFI_DEVICE_ERROR"}, {"/nvram/patched", true}, {"/nvram/written_back", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first boot patches the record and saves the flash. The second loads that flash, finds the
// record at the same offset with the wanted bytes, and must leave flash.bin out of the files it
// writes.
TEST_F(ToolBoot, SecondBootOnKeptStateSeesEqualBytesAndWritesNothingToFlash) {
  const std::string state = (dir_ / "state").string();
  const auto first = Run({"boot", "--json", "--state", state}).Json();
  EXPECT_EQ(first["nvram"]["written_back"], true);
  EXPECT_EQ(first["state"]["loaded"], nlohmann::json::array());
  // Arrays compare in order, so the order in which the files are written is part of the check. The
  // second boot loads the same files except state.json.
  EXPECT_EQ(first["state"]["written"], (nlohmann::json{"flash.bin", "flash-status.bin", "cmos.bin", "state.json"}));
  const std::string flash_after_first = ReadText(dir_ / "state" / "flash.bin");
  // The saved image is the whole 16 MiB part; the size is checked first so that the later
  // comparison is not between two empty or cut files.
  ASSERT_EQ(flash_after_first.size(), 0x1000000u);

  const auto second = Run({"boot", "--json", "--state", state}).Json();
  EXPECT_EQ(second["status"], "0x0000000000000000");
  EXPECT_EQ(second["state"]["loaded"], (nlohmann::json{"flash.bin", "flash-status.bin", "cmos.bin"}));
  EXPECT_EQ(second["nvram"]["key_offset"], "0x200");
  EXPECT_EQ(second["nvram"]["patched"], false);
  EXPECT_EQ(second["nvram"]["written_back"], false);
  for (const auto& name : second["state"]["written"]) EXPECT_NE(name, "flash.bin");
  EXPECT_EQ(ReadText(dir_ / "state" / "flash.bin"), flash_after_first);

  // Reads the trace area through another command, which shows that the kept CMOS can be used
  // outside a boot.
  const auto decoded = Run({"cmos", "decode", "--state", state, "--json"}).Json();
  EXPECT_EQ(decoded["current"]["file_name"], "LVDSDxe");
  EXPECT_EQ(decoded["trace_enable"], 1);
}

// The complete reports are compared, so the JSON report must not mention whether its board came
// from a file or was built in.
TEST_F(ToolBoot, TheDefaultBoardPrintedAsAFileBootsAsTheBuiltInOne) {
  const ToolRun printed = Run({"board", "--default"});
  ASSERT_EQ(printed.exit_code, 0);
  const auto from_file = Run({"boot", "--json", "--board", Board("default.json", printed.out)}).Json();
  EXPECT_EQ(from_file, Run({"boot", "--json"}).Json());
  EXPECT_NE(printed.out.find("does not allow ROM3"), std::string::npos);
}

TEST_F(ToolBoot, TimelineDrawsTheStepsEverySpiCommandAndTheStoreWork) {
  const auto svg_path = dir_ / "boot.svg";
  // The picture and the JSON log come from the same run, so the marks in one can be counted
  // against the commands in the other.
  const auto r = Run({"boot", "--json", "--log", "spi", "--timeline", svg_path.string()}).Json();
  const std::string svg = ReadText(svg_path);
  ASSERT_TRUE(svg.starts_with("<svg")) << svg.substr(0, 100);
  for (const char* text : {"PCD snapshot", "boot-script buffers", "SPI flash start-up", "driver entry", "store read",
                           "store write-back", "CMOS [0x"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // Each command of the library is marked once in the whole boot and once in the zoom on the
  // start-up; the flash service's own commands come after it, in the store update.
  size_t library_marks = 0, service_marks = 0;
  for (size_t at = 0; (at = svg.find(": SPI ", at)) != std::string::npos; ++at) {
    constexpr std::string_view kByService = "bytes sent by the flash service";
    // Both kinds of mark contain "bytes sent" after ": SPI "; the words that follow tell them
    // apart. The next such text after the mark is taken as its own, so a mark without it would be
    // judged by its neighbour.
    const bool by_service = svg.compare(svg.find("bytes sent", at), kByService.size(), kByService) == 0;
    ++(by_service ? service_marks : library_marks);
  }
  size_t library_commands = 0;
  for (const auto& command : r["spi_commands"]) library_commands += command["path"] == "controller";
  EXPECT_EQ(library_marks, 2 * library_commands);
  EXPECT_GT(service_marks, 0u);

  // Every text lies inside the picture (its width estimated at 0.6 em a character, generous for
  // a sans-serif face), and the ticks of each axis fall on round milliseconds: 1, 2 or 5 times a
  // power of ten apart.
  const std::regex size_re(R"re(<svg [^>]*width="(\d+)" height="(\d+)")re");
  std::smatch size;
  ASSERT_TRUE(std::regex_search(svg, size, size_re));
  const double width = std::stod(size[1]), height = std::stod(size[2]);
  // Captures x, y, the remaining attributes and the content. x may have decimals but y must be a
  // whole number directly after it; a text element written in another form is not matched and so
  // goes unchecked.
  const std::regex text_re(R"re(<text x="([\d.]+)" y="(\d+)"([^>]*)>([^<]*)</text>)re");
  // Starts with one empty axis, so the first tick label has a list to go into.
  std::vector<std::vector<double>> axes(1);
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text_re); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    const std::string attributes = m[3], content = m[4];
    const double x = std::stod(m[1]), y = std::stod(m[2]);
    const double em = attributes.find("font-size=\"10\"") != std::string::npos   ? 10
                      : attributes.find("font-size=\"11\"") != std::string::npos ? 11
                                                                                 : 12;
    // Ten characters at size 12 count as 72 units, so centred on x = 100 they reach from 64 to
    // 136. size() counts bytes, which makes the estimate larger for escaped or non-ASCII
    // characters and never smaller.
    const double extent = 0.6 * em * static_cast<double>(content.size());
    // x is the middle, the end or the start of the text depending on its anchor, and the left edge
    // is worked out from that.
    const double left = attributes.find("middle") != std::string::npos ? x - extent / 2
                        : attributes.find("end") != std::string::npos  ? x - extent
                                                                       : x;
    EXPECT_GE(left, 0) << content;
    EXPECT_LE(left + extent, width) << content;
    // y is the baseline: the text is taken to reach one em above it and 0.3 em below, so y = 20 at
    // size 12 covers 8 to 23.6.
    EXPECT_GE(y - em, 0) << content;
    EXPECT_LE(y + 0.3 * em, height) << content;
    // Centred texts are taken to be tick labels. stod throws on anything that does not begin with
    // a number, so a centred caption in the drawing would break this test.
    if (attributes.find("middle") != std::string::npos) {
      // Each axis begins at 0, so a 0 after other ticks opens the next axis. The labels of one
      // axis must therefore stand together in the SVG.
      if (std::stod(content) == 0 && !axes.back().empty()) axes.emplace_back();
      axes.back().push_back(std::stod(content));
    }
  }
  // One axis for the whole boot and one for the zoom on the start-up.
  ASSERT_EQ(axes.size(), 2u);
  for (const auto& ticks : axes) {
    ASSERT_GE(ticks.size(), 2u);
    const double step = ticks[1] - ticks[0];
    // Scales the step to between 1 and 10: for 0.2 the logarithm is about -0.7, its floor -1, and
    // 0.2 / 0.1 gives 2. The 1e-9 keeps an exact power of ten from falling just below its whole
    // exponent, which would give 10 instead of 1.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6) << step;
    // Ticks must be evenly spaced from 0, each within a millionth of a step; at most 11 of them
    // means no more than ten steps on an axis.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], static_cast<double>(i) * step, step * 1e-6);
    EXPECT_LE(ticks.size(), 11u);
  }
}

}  // namespace
}  // namespace lvdsdxe
