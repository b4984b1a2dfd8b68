/*
 * Checks how the command-line tool refuses bad input and how it treats the files it reads and
 * writes. Most tests start the tool as a child process through the ToolTest fixture and judge it
 * by exit code, standard output and standard error; the interrupt and help-text tests call the
 * tool's functions directly. Exit code 2 stands for input the tool refuses, 3 for input or output
 * that failed on the way. Files live in the fixture's dir_, so tests that count its entries break
 * when another file is added there.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "tests/support/ToolProcess.h"
#include "tools/common/Commands.h"
#include "tools/common/Files.h"

namespace lvdsdxe {
namespace {

using testing::ToolRun;

// One refused command line. The text members are bare pointers, so what they point at has to
// outlive the registered cases: string literals do, and so do the constants whose c_str() the
// nesting cases pass.
struct BadInput {
  const char* name;
  const char* board;  // nullptr: no --board
  std::vector<std::string> args;
  const char* message;  // a part of the one error line
};

class ToolBadInput : public testing::ToolTest, public ::testing::WithParamInterface<BadInput> {};

// A board whose "cpu" holds `lists` lists one inside the other.
std::string NestedBoard(size_t lists) {
  // Two lists, for example, give {"cpu": [[]]}: as many closing as opening brackets, so the text
  // is valid JSON at any depth and only its depth or its content can be at fault.
  return "{\"cpu\": " + std::string(lists, '[') + std::string(lists, ']') + "}";
}
// Nested far deeper than any parser's stack would survive if it recursed; 64 levels below the
// top object are read (and then refused for what they hold), one more is not.
const std::string kDeepBoard = NestedBoard(100000);
// At 64 lists the parser lets the board through and the refusal comes from the type check of cpu;
// at 65 the depth limit itself answers. The pair pins the limit from both sides.
const std::string kBoardAtTheDepthLimit = NestedBoard(64);
const std::string kBoardPastTheDepthLimit = NestedBoard(65);

// Every bad input gets one line on standard error, exit code 2, no report, and no state file.
TEST_P(ToolBadInput, GetsOneClearLineAndWritesNothing) {
  const BadInput& c = GetParam();
  std::vector<std::string> args = c.args;
  // Board text goes to a file first and --board is added behind the case's own arguments, so the
  // subcommand stays in front. With a null board the case either names its own --board or runs
  // without one.
  if (c.board != nullptr) {
    args.push_back("--board");
    args.push_back(Board("board.json", c.board));
  }
  // The folder is named but not created, so finding it afterwards would prove that the refused run
  // had written something.
  const auto state = dir_ / "state";
  args.push_back("--state");
  args.push_back(state.string());
  const ToolRun run = Run(args);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // Needed before the next check: for an empty string find() gives npos and size() - 1 wraps to
  // the same value, so silence would pass as one line.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(state));
}

// Cases match a part of the message; where the text ends in \n it also pins the end of the line.
// Some numbers come back in hex, so 256 turns up as 0x100, 3000 as 0xbb8 and 131072 as 0x20000. In
// the raw strings \n is a JSON escape, which the parser turns into a real line break; the message
// has to show it as \x0a or it would split into two lines. Each name becomes part of the test's
// name, so it has to be unique and hold only letters, digits and underscores.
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
        // The choices in the order the board docs list them.
        BadInput{"BadPcdType", R"({"pcd": {"1101": {"type": "uint128", "value": 0}}})", {"boot"},
                 "pcd.1101.type: expected one of \"bool\", \"uint8\", \"uint16\", \"uint32\", \"uint64\", got \"uint128\"\n"},
        BadInput{"ListElement", R"({"faults": {"flash": {"ignored_opcodes": [6, "x"]}}})", {"boot"},
                 "faults.flash.ignored_opcodes[1]: expected a number"},
        BadInput{"UnknownPart", R"({"flash": {"part": "Nobody X1"}})", {"boot"}, "flash.part: no part \"Nobody X1\""},
        BadInput{"RecordPastTheStore", R"({"nvram": {"record": {"offset": "0x1FFFC"}}})", {"boot"},
                 "nvram.record: 16 bytes at offset 0x1fffc run past the end"},
        BadInput{"PastTheBank", R"({"cmos": {"standard": {"0x80": 1}}})", {"boot"}, "cmos.standard.0x80: the bank has 128 bytes\n"},
        BadInput{"BadMonth", R"({"rtc": {"month": 13}})", {"boot"}, "rtc.month: expected 1 to 12, got 13"},
        // The value as written, its type named once.
        BadInput{"Negative", R"({"spi": {"byte_ns": -1}})", {"boot"}, "spi.byte_ns: expected a number of 0 or more, got -1\n"},
        BadInput{"Fraction", R"({"spi": {"byte_ns": 3600000000.0}})", {"boot"},
                 "spi.byte_ns: expected a whole number, without a fraction or exponent, got 3600000000\n"},
        BadInput{"NullSection", R"({"rtc": null})", {"boot"}, "rtc: expected an object, got null\n"},
        BadInput{"ListForAnObject", R"({"rtc": [1]})", {"boot"}, "rtc: expected an object, got a list [1]\n"},
        BadInput{"NotJson", R"({"cpu": )", {"boot"}, "not valid JSON"},
        BadInput{"NumberBeyondADouble", R"({"cpu": {"tsc_hz": 1e999}})", {"boot"}, "not valid JSON: number overflow"},
        BadInput{"LineBreakInAName", R"({"cpu\nx": 1})", {"boot"}, "cpu\\x0ax: unknown field"},
        BadInput{"ControlsInAName", "{\"cpu\\u001f\\u001b~\\u007f \": 1}", {"boot"}, "cpu\\x1f\\x1b~\\x7f : unknown field"},
        BadInput{"LineBreakInAValue", R"({"flash": {"part": "W25Q\nX"}})", {"boot"}, "no part \"W25Q\\x0aX\""},
        BadInput{"NotAnObject", R"([1, 2])", {"boot"}, "expected an object"},
        BadInput{"MissingBoardFile", nullptr, {"boot", "--board", "/nonexistent/board.json"}, "/nonexistent/board.json"},
        BadInput{"BadLogName", nullptr, {"boot", "--log", "spi,disk"}, "disk"},
        BadInput{"UnknownOption", nullptr, {"boot", "--fast"}, "--fast"},
        BadInput{"TimelineFolderMissing", nullptr, {"boot", "--timeline", "/nonexistent/boot.svg"}, "--timeline"},
        // Values the simulator cannot run are refused by name, not run into a hang or a crash.
        BadInput{"StoppedCounter", R"({"cpu": {"tsc_hz": 0}})", {"boot"}, "cpu.tsc_hz: expected 1000000 to"},
        BadInput{"CrawlingCounter", R"({"cpu": {"tsc_hz": 1}})", {"boot"}, "cpu.tsc_hz: expected 1000000 to"},
        BadInput{"ImageWithoutEnd", R"({"flash": {"image": "/dev/zero"}})", {"boot"}, "flash.image: \"/dev/zero\": is not a regular file"},
        BadInput{"ImageIsAFolder", R"({"flash": {"image": "."}})", {"boot"}, "flash.image:"},
        BadInput{"NoPageSize", R"({"flash": {"page_size": 0}})", {"boot"}, "flash.page_size: 0 is not a power of two"},
        BadInput{"HugePart", R"({"flash": {"capacity": "0x20000000"}})", {"boot"}, "flash.capacity: 0x20000000 is not a power"},
        BadInput{"OddEraseSize", R"({"flash": {"erase": [{"opcode": 32, "size": 3000, "addressing": "current-mode", "time_ns": 1}]}})",
                 {"boot"}, "flash.erase[0].size: 0xbb8 is not a power of two"},
        BadInput{"SmallEraseSize", R"({"flash": {"erase": [{"opcode": 32, "size": 128, "addressing": "current-mode", "time_ns": 1}]}})",
                 {"boot"}, "flash.erase[0].size: 0x80 is not a power of two from 256 bytes to the part's size\n"},
        BadInput{"EraseBeyondThePart", R"({"flash": {"capacity": 65536, "erase": [{"opcode": 216, "size": 131072, "addressing": "current-mode", "time_ns": 1}]}})",
                 {"boot"}, "flash.erase[0].size: 0x20000 is not a power of two from 256 bytes to the part's size\n"},
        BadInput{"RegisterBetweenTwo", R"({"spi": {"registers": {"0x02": 1}}})", {"boot"},
                 "spi.registers.0x02: register offsets are multiples of 4 from 0x00 to 0x64\n"},
        BadInput{"RegisterPastTheSnapshot", R"({"spi": {"registers": {"0x68": 1}}})", {"boot"}, "spi.registers.0x68:"},
        BadInput{"EndlessBus", R"({"spi": {"byte_ns": "0xFFFFFFFFFFFFFFFF"}})", {"boot"}, "spi.byte_ns: expected 0 to"},
        BadInput{"NoTimeLimit", R"({"boot": {"time_limit_ns": 0}})", {"boot"}, "boot.time_limit_ns: expected 1000 to"},
        BadInput{"DuplicateKey", R"({"cpu": {"tsc_hz": 2000000000}, "cpu": {}})", {"boot"}, "cpu: the key appears twice"},
        BadInput{"DuplicateNestedKey", R"({"flash": {"part": "Winbond W25Q128JV", "part": "x"}})", {"boot"},
                 "flash.part: the key appears twice"},
        BadInput{"DeepNesting", kDeepBoard.c_str(), {"boot"}, "nested deeper than 64 levels"},
        BadInput{"NestedToTheLimit", kBoardAtTheDepthLimit.c_str(), {"boot"}, "cpu: expected an object, got a list [[["},
        BadInput{"NestedOnePastTheLimit", kBoardPastTheDepthLimit.c_str(), {"boot"}, "board.json: nested deeper than 64 levels\n"},
        BadInput{"BoardIsADevice", nullptr, {"boot", "--board", "/dev/zero"}, "/dev/zero\": is not a regular file"},
        // A client length up to the largest 32-bit size word is the range's to refuse; one more is not a size word.
        BadInput{"ClientLengthOfTheLargestSizeWord", nullptr, {"flash", "client", "read", "0xE00000", "0xFFFFFFFF"},
                 "0xffffffff bytes at flash offset 0xe00000 run past the part's end at 0x1000000\n"},
        BadInput{"ClientLengthPastASizeWord", nullptr, {"flash", "client", "read", "0xE00000", "0x100000000"},
                 "LEN: 0x100000000 is more than a 32-bit size word holds\n"},
        BadInput{"WriteWithoutItsFile", nullptr, {"flash", "write"}, "lvdsdxe: FILE is required\n"},
        BadInput{"UnknownSubcommand", nullptr, {"frob"}, "unknown subcommand \"frob\" of lvdsdxe; the subcommands are boot, board, flash, cmos, parts"},
        BadInput{"UnknownFlashSubcommand", nullptr, {"flash", "frob"},
                 "unknown subcommand \"frob\" of lvdsdxe flash; the subcommands are read, write, verify, erase, info, wp, status, client"}),
    [](const auto& info) { return std::string(info.param.name); });

class ToolFiles : public testing::ToolTest {};

TEST_F(ToolFiles, KeptFilesOfTheWrongSizeAreRefusedAndLeftAsTheyAre) {
  for (const char* name : {"flash.bin", "cmos.bin"}) {
    const auto state = dir_ / name;
    std::filesystem::create_directories(state);
    // The temporary stream closes at the end of this statement, so the five bytes are written out
    // before the tool starts.
    std::ofstream(state / name) << "short";
    const ToolRun run = Run({"boot", "--state", state.string()});
    EXPECT_EQ(run.exit_code, 2) << name;
    EXPECT_NE(run.err.find(std::string(name) + "\": holds 5 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadText(state / name), "short");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state), {}), 1) << "nothing else written";
  }
  // The small files are read before the part's image: a bad one is refused before that long read.
  const auto state = dir_ / "both";
  std::filesystem::create_directories(state);
  for (const char* name : {"flash.bin", "cmos.bin"}) std::ofstream(state / name) << "short";
  EXPECT_NE(Run({"boot", "--state", state.string()}).err.find("cmos.bin\": holds 5 bytes"), std::string::npos);
}

TEST_F(ToolFiles, CmosDecodeRefusesADumpOfAnotherSize) {
  std::ofstream(dir_ / "dump.bin") << std::string(100, '\0');
  const ToolRun run = Run({"cmos", "decode", (dir_ / "dump.bin").string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("holds 100 bytes"), std::string::npos) << run.err;
}

// Outputs never replace what a user would not expect replaced.
TEST_F(ToolFiles, OutputsGoIntoFifosAndThroughSymlinksAndLeaveReadOnlyFilesAlone) {
  // Reads 13 bytes from the default board, as neither --board nor --state is given; 0xBE0200 is
  // where that board holds the text of kRecord. Only the target differs between the calls below.
  const auto out = [&](const std::filesystem::path& target) {
    return Run({"flash", "read", "--range", "0xBE0200", "13", "--out", target.string()});
  };
  constexpr char kRecord[] = "LVDSSetupData";
  // A symlink is written through; its target is replaced, the link stays.
  std::ofstream(dir_ / "real.bin") << "old";
  // The link's relative target is resolved from the link's own folder, not from the working
  // directory, so it points at the real.bin beside it.
  std::filesystem::create_symlink("real.bin", dir_ / "link.bin");
  EXPECT_EQ(out(dir_ / "link.bin").exit_code, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(testing::ReadText(dir_ / "real.bin"), kRecord);
  std::filesystem::create_symlink("new.bin", dir_ / "dangling.bin");
  EXPECT_EQ(out(dir_ / "dangling.bin").exit_code, 0);
  EXPECT_EQ(testing::ReadText(dir_ / "new.bin"), kRecord);

  // A read-only file is refused and kept.
  std::ofstream(dir_ / "locked.bin") << "keep";
  // Renaming a new file over this one would need write permission on the folder only, so the mode
  // bits would not stop it. That is why the content is compared as well as the exit code.
  std::filesystem::permissions(dir_ / "locked.bin", std::filesystem::perms::owner_read);
  const ToolRun locked = out(dir_ / "locked.bin");
  EXPECT_EQ(locked.exit_code, 2);
  EXPECT_NE(locked.err.find("is read-only"), std::string::npos) << locked.err;
  EXPECT_EQ(testing::ReadText(dir_ / "locked.bin"), "keep");

  // A FIFO is written into and stays a FIFO.
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits until someone opens it for reading, and Run() returns only
  // when the tool has ended, so the reader needs its own thread.
  std::thread reader([&] { received = testing::ReadText(fifo); });
  EXPECT_EQ(out(fifo).exit_code, 0);
  // The join comes before received is read: it waits for the end of the data and orders the
  // thread's write before the comparison.
  reader.join();
  EXPECT_EQ(received, kRecord);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // /dev/stdout is standard output: the bytes alone, the report on standard error.
  const ToolRun to_stdout = out("/dev/stdout");
  EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, kRecord);
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
  // The six are real.bin, link.bin, dangling.bin, new.bin, locked.bin and fifo.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 6) << "no temporary file left";
}

TEST_F(ToolFiles, AnOutputThatCannotBeWrittenIsAnInputOutputError) {
  // /dev/full can be opened but fails a write as a full disk does, so the error comes from
  // writing. The range itself is valid, which is why the code is 3 and not 2.
  const ToolRun run = Run({"flash", "read", "--json", "--range", "0", "16", "--out", "/dev/full"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("/dev/full: cannot write"), std::string::npos) << run.err;
}

TEST_F(ToolFiles, AnInterruptRemovesTheTemporaryFilesAndLeavesTheTargets) {
  const auto target = dir_ / "kept.bin";
  std::ofstream(target) << "old";
  // EXPECT_EXIT runs the block in a child process, so the signal ends the child and not the test.
  // The child never reaches a commit or the destructor of output. KilledBySignal also demands that
  // it dies of SIGINT itself, not by an ordinary exit, and the pattern is anchored at both ends,
  // so the message has to stand alone on standard error.
  EXPECT_EXIT(
      {
        tool::RemoveTemporaryFilesOnInterrupt();
        tool::OutputFile output(target.string(), "--out");
        output.Write(std::string_view("new"));
        raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "^lvdsdxe: interrupted; no file was changed\n$");
  EXPECT_EQ(testing::ReadText(target), "old");
  // Only kept.bin remains, so nothing that Write() stored before the interrupt is left behind, and
  // the target was not touched without a commit.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

  // Committed together, both are new.
  tool::OutputFile first((dir_ / "a.bin").string(), "--state"), second((dir_ / "b.bin").string(), "--state");
  first.Write(std::string_view("a"));
  second.Write(std::string_view("b"));
  tool::OutputFile* both[] = {&first, &second};
  tool::OutputFile::CommitTogether(both);
  EXPECT_EQ(testing::ReadText(dir_ / "a.bin") + testing::ReadText(dir_ / "b.bin"), "ab");
}

TEST_F(ToolFiles, AKilledToolLeavesNoTemporaryFile) {
  // O_TMPFILE makes a file without a name, which the kernel frees when its last descriptor closes,
  // even after SIGKILL. File systems without it refuse the open, and what is tested here cannot be
  // expected there.
  const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << dir_ << " has no unnamed files (O_TMPFILE); the next writer of a state removes them";
  close(probe);
  // The timeline's output is open while the board file, a FIFO no one writes, holds the boot up.
  ASSERT_EQ(mkfifo((dir_ / "board.fifo").c_str(), 0600), 0);
  // Opening the FIFO for reading waits for a writer that never comes. Start() returns without
  // waiting for the tool's end, unlike Run().
  const auto started = Start({"boot", "--timeline", (dir_ / "boot.svg").string(), "--board", (dir_ / "board.fifo").string()});
  // Gives the tool time to open its output; a kill before that would pass without testing
  // anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // WNOHANG makes waitpid return 0 while the child still runs. Had it ended, this call would
  // collect its status and leave none for Wait(), hence the ASSERT.
  ASSERT_EQ(waitpid(started.pid, nullptr, WNOHANG), 0) << "still waiting for its board";
  // SIGKILL cannot be caught, so no handler and no destructor of the tool gets to clean up.
  kill(started.pid, SIGKILL);
  EXPECT_EQ(Wait(started).exit_code, -1);
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("boot.svg")) << entry.path();
  }
}

TEST_F(ToolFiles, ErrorsUnderJsonAreAJsonObjectToo) {
  // The range ends at 0x2000000, 32 MiB, on a default part of 16 MiB. The error then appears
  // twice: as one line on standard error and as an object in the report.
  const ToolRun run = Run({"flash", "--json", "read", "--range", "0", "0x2000000", "--out", (dir_ / "r.bin").string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  const auto error = run.Json()["error"];
  EXPECT_EQ(error["exit_code"], 2);
  EXPECT_NE(error["message"].get<std::string>().find("run past the part's end"), std::string::npos);
  EXPECT_EQ(Run({"--json", "frob"}).Json()["error"]["exit_code"], 2);
  EXPECT_EQ(Run({"boot", "--json", "--timeline", "-"}).Json()["error"]["message"],
            "--json: the report is standard output, so the timeline needs a file of its own");
}

TEST_F(ToolFiles, HelpNamesTheExitCodesAndVersionNamesTheVersion) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {"flash", "--help"}}) {
    const ToolRun help = Run(args);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("Exit codes: 0 success; 1 the firmware or a flash operation failed; 2 bad usage or bad input"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("3 an input/output error of the tool itself"), std::string::npos);
  }
  // Every file a kept state holds, for the commands that keep one.
  for (const char* command : {"flash", "boot"}) {
    const std::string help = Run({command, "--help"}).out;
    for (const char* file : {"flash.bin", "flash-status.bin", "cmos.bin", "state.json"}) {
      EXPECT_NE(help.find(file), std::string::npos) << command << " --help lacks " << file;
    }
  }
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find('.'), std::string::npos) << version.out;
}

// A file whose size promises more than it gives (sysfs says 4096 bytes and gives a few) is the
// tool's input/output error, said as such.
TEST_F(ToolFiles, AFileThatGivesLessThanItsSizeIsAnInputOutputError) {
  // sysfs gives a page as the size of such a file, whatever it yields when read, so a reader that
  // goes by the size meets the end early.
  const char* shrinking = "/sys/devices/system/cpu/online";
  if (!std::filesystem::exists(shrinking)) GTEST_SKIP() << "no " << shrinking;
  const ToolRun run = Run({"boot", "--board", shrinking});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.err, "lvdsdxe: \"/sys/devices/system/cpu/online\": cannot read: it became shorter\n");
}

// A command that is only a group of subcommands, given none, says so and does nothing.
TEST_F(ToolFiles, AGroupOfSubcommandsWantsOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"cmos"}, {"flash", "wp"}, {"flash", "status"},
                                               {"flash", "client"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_EQ(run.err, "lvdsdxe: A subcommand is required\n") << args.back();
  }
}

// This machine's ports, where the tool may not reach them: one line that says why each way in
// (ioperm, then /dev/port) failed, under --json as the error object.
TEST_F(ToolFiles, ARefusedPortReadSaysWhyEachWayFailed) {
  const ToolRun run = Run({"cmos", "read-ports"});
  if (run.exit_code == 0) GTEST_SKIP() << "this machine lets the tool read its ports";
  EXPECT_EQ(run.exit_code, 3);
  // The two reasons are system error texts that vary between machines, so the pattern takes
  // anything up to the comma and the closing bracket. regex_match has to cover the whole line,
  // which rules out extra text.
  const std::string message(R"(port access to 0x72-0x73 is not permitted \(ioperm: [^,]+, /dev/port: [^)]+\); )"
                           R"(read-ports needs root on an x86 Linux machine)");
  EXPECT_TRUE(std::regex_match(run.err, std::regex("lvdsdxe: " + message + "\n"))) << run.err;
  const ToolRun json = Run({"cmos", "read-ports", "--json"});
  EXPECT_EQ(json.exit_code, 3);
  // Cuts the 9 characters of "lvdsdxe: " from the front and the line break from the end, so the
  // length is 9 + 1 = 10 less than size().
  EXPECT_EQ(json.Json()["error"]["message"], run.err.substr(9, run.err.size() - 10));
}

// Help reads the same everywhere: every command's and option's text is a sentence that begins
// with a capital, or with the value it explains and a colon ("spi: list every SPI command").
class ToolHelp : public testing::ToolTest {};

TEST_F(ToolHelp, EveryTextBeginsAsASentenceOrWithTheValueItExplains) {
  CLI::App app;
  tool::CommandRun run;
  tool::AddCommands(app, run);
  // The dot does not match a line break here, so a text of several lines fails as well.
  const std::regex sentence(R"(^([A-Z]|[a-z0-9-]+: ).*)");
  // Counts the texts checked, so that a walk that finds nothing fails at the end instead of
  // passing.
  size_t texts = 0;
  const auto check = [&](const std::string& where, const std::string& text) {
    ++texts;
    EXPECT_TRUE(std::regex_match(text, sentence)) << where << ": \"" << text << "\"";
  };
  // A lambda held in an auto variable cannot call itself by that name, hence the std::function. It
  // goes depth first and extends path at each level, so a failure names the full command, such as
  // "lvdsdxe flash read".
  std::function<void(const CLI::App&, const std::string&)> walk = [&](const CLI::App& command, const std::string& path) {
    for (const CLI::Option* option : command.get_options()) {
      if (option->get_name() != "--help") check(path + " " + option->get_name(), option->get_description());
    }
    // Without a filter CLI11 returns only the subcommands found by parsing, none here; a filter
    // that accepts everything returns the defined ones.
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
      check(path + " " + sub->get_name(), sub->get_description());
      walk(*sub, path + " " + sub->get_name());
    }
  };
  walk(app, "lvdsdxe");
  EXPECT_GT(texts, 40u);
  // The top level's own flags, as the program prints them.
  const std::regex flag_line(R"(^  (--?[a-z-]+(?:,--[a-z-]+)?) +(.*)$)");
  std::istringstream help(Run({"--help"}).out);
  std::smatch m;
  // m points into line, so its groups are used before the next getline overwrites it.
  for (std::string line; std::getline(help, line);) {
    if (std::regex_match(line, m, flag_line)) check("lvdsdxe " + m[1].str(), m[2]);
  }
}

}  // namespace
}  // namespace lvdsdxe
