// lvdsdxe in a pipeline: inputs from standard input and process substitution, the JSON report
// always on standard output, no binary sent to a terminal unasked, sizes with K and M.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;
using testing::ToolRun;

class ToolPipes : public testing::ToolTest {};

TEST_F(ToolPipes, EveryInputTakesStandardInputAndProcessSubstitution) {
  struct Case {
    const char* script;
    int exit_code;
    const char* shows;  // in standard output, or for a refusal in the error
  };
  // An input is named by "-", by /dev/stdin or by the path of a process substitution, which is a
  // pipe and not a regular file. The write and the verify of "hello" are two runs that share the
  // state directory st. The refusals cover two inputs claiming one standard input, 17 MiB sent to
  // a part of 16 MiB, and /dev/zero, a device that never ends.
  for (const Case& c : std::vector<Case>{
           {R"("$T" flash --json --board <(echo '{"flash": {"part": "MX25L12835F"}}') read --range 0 4 --out r.bin)", 0,
            "\"Macronix MX25L12835F\""},
           {R"(echo '{"flash": {"part": "MX25L12835F"}}' | "$T" boot --json --board -)", 0, "\"C22018\""},
           {R"(echo '{"rtc": {"month": 13}}' | "$T" boot --board -)", 2, "standard input: rtc.month: expected 1 to 12"},
           {R"(printf hello | "$T" flash --state st write - --range 0x1000 5 && "$T" flash --state st verify <(printf hello) --range 0x1000 5)",
            0, "the same"},
           {R"(printf hello | "$T" flash --state st client program 0x2000 /dev/stdin)", 0, "done"},
           {R"("$T" cmos decode <(head -c 256 /dev/zero))", 0, "TraceEnable"},
           {R"(echo '{}' | "$T" board -)", 0, "\"flash\""},
           {R"(echo '{}' | "$T" flash --board - write - --range 0 1)", 2, "standard input feeds one input only"},
           {R"(head -c 17M /dev/zero | "$T" flash write -)", 2, "standard input: sends more than the 16777216 bytes"},
           {R"("$T" flash write /dev/zero)", 2, "\"/dev/zero\": is not a regular file or a pipe"}}) {
    // Process substitution is a bash feature that plain sh lacks, so these scripts need a shell
    // that has it.
    const ToolRun run = RunShell(c.script);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.script << "\n" << run.err;
    EXPECT_NE((c.exit_code == 0 ? run.out : run.err).find(c.shows), std::string::npos) << c.script << "\n" << run.out << run.err;
  }
}

TEST_F(ToolPipes, UnderJsonTheReportIsStandardOutputAndTheBytesNeedAFile) {
  // json.load rejects input with anything besides the one JSON value, so a stray line on standard
  // output would fail here. Without pipefail the exit code is Python's, not the tool's.
  const ToolRun piped = RunShell(R"("$T" flash --json read --range 0xBE0200 13 --out record.bin | python3 -c 'import json, sys; print(json.load(sys.stdin)["operation"]["out"])')");
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_NE(piped.out.find("record.bin"), std::string::npos) << piped.out;
  EXPECT_EQ(ReadText(dir_ / "record.bin"), "LVDSSetupData");
  // No --out, "-" and /dev/stdout all send the bytes to standard output, where the report already
  // goes. The refusal is itself a JSON report there, which is why it is read with Json().
  for (const std::vector<std::string>& out : std::vector<std::vector<std::string>>{{}, {"--out", "-"}, {"--out", "/dev/stdout"}}) {
    std::vector<std::string> args = {"flash", "--json", "read", "--range", "0", "16"};
    args.insert(args.end(), out.begin(), out.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.Json()["error"]["message"].get<std::string>().find("--json: the report is standard output"), std::string::npos);
  }
  // A boot's timeline on standard output takes it alone, as a read's bytes do.
  const ToolRun svg = Run({"boot", "--timeline", "-"});
  EXPECT_EQ(svg.exit_code, 0) << svg.err;
  EXPECT_TRUE(svg.out.starts_with("<svg") && svg.out.ends_with("</svg>\n")) << svg.out.substr(0, 100);
  // With the SVG on standard output, the boot's result has to appear on standard error.
  EXPECT_NE(svg.err.find("EFI_SUCCESS"), std::string::npos) << svg.err;
  EXPECT_EQ(Run({"boot", "--json", "--timeline", "-"}).Json()["error"]["exit_code"], 2);
}

TEST_F(ToolPipes, BinaryToATerminalIsRefusedUnlessAsked) {
  // The range is 13 bytes long, the length of "LVDSSetupData".
  const ToolRun refused = RunOnTerminal({"flash", "read", "--range", "0xBE0200", "13"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("the bytes would go to a terminal: give --out FILE"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  // An explicit "-" counts as asking for the bytes, even on a terminal.
  const ToolRun forced = RunOnTerminal({"flash", "read", "--range", "0xBE0200", "13", "--out", "-"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(forced.out, "LVDSSetupData");
  // A hex dump is text, so it needs no --out to reach a terminal.
  const ToolRun hex = RunOnTerminal({"flash", "read", "--range", "0xBE0200", "13", "--hex"});
  EXPECT_EQ(hex.exit_code, 0) << hex.err;
  EXPECT_NE(hex.out.find("|LVDSSetupData|"), std::string::npos) << hex.out;
}

// With standard error on a terminal, a whole-part operation draws a bar of 40 cells, as full as
// its percentage says, ending at 100%.
TEST_F(ToolPipes, AProgressBarOnATerminalFillsWithItsPercentage) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to give the tool a terminal";
  // script runs the command on a pseudo-terminal and copies what appears there to its own standard
  // output, so the bar ends up in run.out. With -e it returns the command's exit code, and
  // /dev/null takes the log it would otherwise keep.
  const ToolRun run = RunShell(R"(script -qec "\"$T\" flash read --out r.bin" /dev/null)");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Each redraw starts with a carriage return. The groups are the operation's name, the filled
  // cells, the empty cells and the percentage.
  const std::regex frame(R"(\r(\w+) *\[(#*)(\.*)\] +(\d+)%)");
  size_t frames = 0;
  std::smatch last;
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), frame); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    ++frames;
    EXPECT_EQ(m[1], "read");
    EXPECT_EQ(m[2].length() + m[3].length(), 40) << m.str();
    // One percent is 0.4 of a cell, so 50% fills 20 of the 40; the tolerance of one cell allows
    // for rounding.
    EXPECT_NEAR(static_cast<double>(m[2].length()), std::stoi(m[4]) * 0.4, 1.0) << m.str();
    // The match keeps iterators into run.out, which therefore has to outlive it unchanged.
    last = m;
  }
  // More than two frames show that the bar moved. Stopping here also keeps the checks below from
  // reading a match that was never set.
  ASSERT_GT(frames, 2u) << run.out;
  EXPECT_EQ(last[2].length(), 40);
  EXPECT_EQ(last[4], "100");
}

TEST_F(ToolPipes, SizesTakeKAndM) {
  // A read without a range takes the whole part and serves as the reference from which each case
  // cuts its slice.
  const std::string whole = (dir_ / "whole.bin").string();
  ASSERT_EQ(Run({"flash", "read", "--out", whole}).exit_code, 0);
  struct Case {
    const char* address;
    const char* length;
    uint64_t offset;
    uint64_t size;
  };
  // The suffix works in either case and after hexadecimal too: 0x1k is 1 times 1024, or 0x400
  // bytes.
  for (const Case& c : std::vector<Case>{{"0xBE0000", "4K", 0xBE0000, 4096}, {"11M", "0x1k", 11 << 20, 0x400}, {"0", "16M", 0, 16 << 20}}) {
    const std::string out = (dir_ / "r.bin").string();
    const ToolRun run = Run({"flash", "read", "--range", c.address, c.length, "--out", out});
    // Every case reuses r.bin, so a failed read must stop the test before an earlier case's file
    // is compared.
    ASSERT_EQ(run.exit_code, 0) << c.address << " " << c.length << ": " << run.err;
    EXPECT_TRUE(ReadText(out) == ReadText(whole).substr(c.offset, c.size)) << c.address << " " << c.length;
  }
  // An unknown suffix, a suffix without digits, and a number that fits 64 bits until M multiplies
  // it by 2^20.
  for (const char* length : {"4X", "K", "99999999999999999M"}) {
    const ToolRun run = Run({"flash", "read", "--range", "0", length, "--out", (dir_ / "r.bin").string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(std::string("--range LEN: expected a number such as 0x1000, 4096 or 64K, got \"") + length), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace lvdsdxe
