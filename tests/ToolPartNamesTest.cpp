// --part (or -c) names a catalogue part as flashrom users name chips: the model alone, in any
// case; a name that fits several parts lists them, an unknown one gets the three nearest.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ToolRun;

class ToolPartNames : public testing::ToolTest {};

TEST_F(ToolPartNames, TheModelAloneInAnyCaseNamesThePart) {
  struct Case {
    std::vector<std::string> option;
    const char* part;
  };
  for (const Case& c : std::vector<Case>{
           {{"--part", "Winbond W25Q128JV"}, "Winbond W25Q128JV"},
           {{"--part", "W25Q128JV"}, "Winbond W25Q128JV"},
           {{"-c", "w25q128jv"}, "Winbond W25Q128JV"},
           {{"-c", "WINBOND w25q128jv"}, "Winbond W25Q128JV"},
           {{"-c", "w25q128jv-m"}, "Winbond W25Q128JV-M"},
           {{"-c", "s25fl256s"}, "Spansion S25FL256S"},  // the model itself before its variant's number
           {{"-c", "s33 25f320"}, "Intel S33 25F320"}}) {
    std::vector<std::string> args = {"flash", "--json"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    args.insert(args.end(), {"read", "--range", "0", "1", "--out", "/dev/null"});
    const ToolRun run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << c.option.back() << ": " << run.err;
    EXPECT_EQ(run.Json()["part"]["name"], c.part) << c.option.back();
  }
  // A board file's flash.part takes the same names.
  const ToolRun boot = Run({"boot", "--json", "--board", Board("b.json", R"({"flash": {"part": "mx25l12835f"}})")});
  EXPECT_EQ(boot.Json()["flash"]["jedec_id"], "C22018") << boot.err;
}

TEST_F(ToolPartNames, AnAmbiguousOrUnknownNameGetsAShortList) {
  struct Case {
    const char* name;
    const char* message;
    size_t names;  // quoted in the message after the name itself
  };
  for (const Case& c : std::vector<Case>{
           {"W25Q128", "--part: \"W25Q128\" is the start of 4 parts' names: \"Winbond W25Q128JV\"", 4},
           {"W25Q", "is the start of 27 parts' names:", 8},
           {"MX25L128", "--part: no part \"MX25L128\" in the catalogue; the nearest: \"Macronix MX25L12835F\"", 3},
           // One letter too many, one wrong, and the start of a single model: the part meant first.
           {"w25q128jvv", "the nearest: \"Winbond W25Q128JV\", \"Winbond W25Q128JW\", \"Winbond W25Q128JV-M\" (", 3},
           {"MX25L1606X", "the nearest: \"Macronix MX25L1606E\", \"Macronix MX25L4006E\", \"Macronix MX25L8006E\" (", 3},
           {"A25L40", "the nearest: \"AMIC A25L40P\", \"AMIC A25L040\", \"ST M25P40\" (", 3},
           {"Nobody X1", "no part \"Nobody X1\" in the catalogue; the nearest:", 3}}) {
    const ToolRun run = Run({"flash", "--part", c.name, "info"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(static_cast<size_t>(std::ranges::count(run.err, '"')), 2 * (1 + c.names)) << run.err;
    EXPECT_LT(run.err.size(), 400u);
  }
}

}  // namespace
}  // namespace lvdsdxe
