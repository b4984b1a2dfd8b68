// The parts check judges the driver by the simulated part: each case changes one datasheet fact
// of a real part so that the driver goes wrong in one way, and the check must name that way;
// worst of all, an operation that reports success while data is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim/spi/FlashPartDatasheet.h"
#include "tests/support/ToolProcess.h"
#include "tools/parts/PartsCheck.h"
#include "tools/parts/PartsTable.h"

namespace lvdsdxe {
namespace {

using tool::Verdict;

struct Case {
  const char* what;
  const char* part;
  std::function<void(sim::FlashPartDatasheet&)> change;
  Verdict verdict;
  // The step that decides the verdict: the first loss of data, else the first failed step.
  const char* operation = "";  // its operation starts so
  const char* reason = "";
  const char* detail = "";     // found in its detail
};

const Case kCases[] = {
    {"a healthy part", "Winbond W25Q128JV", [](auto&) {}, Verdict::kWorks},
    {"a part above 16 MiB, also with the ROM3 window", "Winbond W25Q256JV", [](auto&) {}, Verdict::kWorks},
    // The driver's end lies past the part's: the erase there wraps onto the part's last sector.
    {"a smaller part than its id says", "Winbond W25Q128JV", [](auto& p) { p.capacity = 8 << 20; }, Verdict::kLosesData,
     "erase 0xFFF000-0xFFFFFF", "past the part's end",
     "reported success; the range runs past the part's end at 0x800000; 0x7FF000 outside the range changed to FF"},
    {"no 4 KiB erase", "Winbond W25Q128JV", [](auto& p) { std::erase_if(p.erase, [](auto& e) { return e.opcode == 0x20; }); },
     Verdict::kFails, "erase 0x0-0xFFF", "unknown opcode", "no command 20"},
    {"an erase larger than the driver asks for", "Winbond W25Q128JV", [](auto& p) { p.erase[0].size = 64 << 10; },
     Verdict::kLosesData, "erase 0x0-0xFFF", "data difference", "reported success; 0x1000 outside the range changed to FF"},
    {"an erase slower than the driver's wait", "Winbond W25Q128JV", [](auto& p) { p.erase[0].time_ns = 20'000'000'000; },
     Verdict::kFails, "erase 0x0-0xFFF", "wait ran out", "returned while the part was still busy"},
    {"a protect bit the driver does not clear", "Winbond W25Q128JV",
     [](auto& p) { p.protect = {.bits = 0x3C, .unit = 64 << 10}; p.power_up_status = 0x20; },
     Verdict::kFails, "unprotect from power-up", "protected range", "status register 20 protects 0x800000-0xFFFFFF"},
    // The driver takes a register read that answers all ones as no register: the part is in
    // the mode the start-up left it in.
    {"no register that shows the addressing mode", "Winbond W25Q256JV", [](auto& p) { p.mode_register = {}; },
     Verdict::kWorks},
    // The part takes the global unlock the driver sends it for a chip erase.
    {"an unprotect that erases the part", "SST 26VF032B",
     [](auto& p) {
       p.global_unlock = 0;
       p.block_protection_register = false;
       p.erase.push_back({.opcode = 0x98, .size = 0, .addressing = sim::EraseAddressing::kNone, .time_ns = 0});
     },
     Verdict::kLosesData, "unprotect from power-up", "data difference", "changed to FF where"},
    // Without the global unlock the part keeps every block write-locked, and the report names the
    // register that locks them.
    {"a block protection register the driver cannot unlock", "SST 26VF032B", [](auto& p) { p.global_unlock = 0; },
     Verdict::kFails, "unprotect from power-up", "protected range",
     "block protection register 5555FFFFFFFFFFFFFFFF write-locks 0x0-0x3FFFFF"},
    {"a protect bit the driver clears only at power-up's values", "Macronix MX25L1606E", [](auto&) {}, Verdict::kWorksWithLimits},
};

TEST(PartsCheck, NamesTheWayTheDriverGoesWrong) {
  for (const Case& c : kCases) {
    sim::FlashPartDatasheet part = *sim::FindFlashPart(c.part);
    c.change(part);
    const tool::PartCheck check = tool::CheckPart(part);
    std::string failed;  // every failed step, to tell why a verdict differs
    for (const auto& step : check.steps) {
      if (!step.reason.empty()) failed += "\n  " + tool::StepText(step);
    }
    EXPECT_EQ(check.verdict, c.verdict) << c.what << failed;
    EXPECT_EQ(check.losses.empty(), c.verdict != Verdict::kLosesData) << c.what;
    if (c.verdict == Verdict::kWorks || c.verdict == Verdict::kWorksWithLimits) {
      EXPECT_FALSE(check.failure) << c.what << ": " << check.failure->operation << ": " << check.failure->detail;
      EXPECT_EQ(check.limits.empty(), c.verdict == Verdict::kWorks) << c.what;
      continue;
    }
    const std::optional<tool::CheckStep> step = check.losses.empty() ? check.failure : check.losses[0];
    ASSERT_TRUE(step) << c.what;
    EXPECT_TRUE(step->operation.starts_with(c.operation)) << c.what << ": " << step->operation;
    EXPECT_EQ(step->reason, c.reason) << c.what << ": " << step->detail;
    EXPECT_NE(step->detail.find(c.detail), std::string::npos) << c.what << ": " << step->detail;
    EXPECT_EQ(step->lost_data, c.verdict == Verdict::kLosesData) << c.what;
    EXPECT_TRUE(check.limits.empty()) << c.what;
  }
}

TEST(PartsCheck, TheLimitOfAPartSaysWhichConditionAndWhy) {
  const tool::PartCheck check = tool::CheckPart(*sim::FindFlashPart("Macronix MX25L1606E"));
  ASSERT_EQ(check.limits.size(), 1u);
  EXPECT_EQ(check.limits[0].condition, "fully protected");
  EXPECT_EQ(check.limits[0].reason, "protected range");
}

// Under the ROM3 window the start-up puts the part into 4-byte mode, which its register shows in
// a bit the driver does not read: the mismatch is a limit, and the data check after it shows
// that the erase which reports success erases nothing.
TEST(PartsCheck, AModeMismatchGoesOnToTheDataItLoses) {
  sim::FlashPartDatasheet other_bit = *sim::FindFlashPart("Winbond W25Q256JV");
  other_bit.mode_register.bit = 0x02;
  const tool::PartCheck rom3 = tool::CheckPart(other_bit);
  EXPECT_EQ(rom3.verdict, Verdict::kLosesData);
  EXPECT_FALSE(rom3.failure);
  ASSERT_EQ(rom3.limits.size(), 1u);
  EXPECT_EQ(rom3.limits[0].condition, "ROM3 window");
  EXPECT_EQ(rom3.limits[0].reason, "mode mismatch");
  ASSERT_FALSE(rom3.losses.empty());
  EXPECT_EQ(rom3.losses[0].condition, "ROM3 window");
  EXPECT_EQ(rom3.losses[0].operation, "erase 0x0-0xFFF");
  EXPECT_EQ(rom3.losses[0].detail, "reported success; 0x0 holds 5A where FF was expected");
}

// The places each condition checks on a part above 16 MiB: offset 0, across 16 MiB (a page
// from 128 bytes below it) and the end, each erased, programmed and read back.
TEST(PartsCheck, EachConditionChecksItsPlaces) {
  const tool::PartCheck check = tool::CheckPart(*sim::FindFlashPart("Winbond W25Q256JV"));
  const std::vector<std::string> at_0 = {"erase 0x0-0xFFF", "program 0x0-0xFF", "read back 0x0-0xFF"};
  const std::vector<std::string> across = {"erase 0xFFF000-0x1000FFF", "program 0xFFFF80-0x100007F",
                                           "read back 0xFFFF80-0x100007F"};
  const std::vector<std::string> at_end = {"erase 0x1FFF000-0x1FFFFFF", "program 0x1FFFF00-0x1FFFFFF",
                                           "read back 0x1FFFF00-0x1FFFFFF"};
  const auto places = [](std::vector<std::string> first, const std::vector<std::vector<std::string>>& rest) {
    for (const auto& place : rest) first.insert(first.end(), place.begin(), place.end());
    return first;
  };
  const std::pair<std::string, std::vector<std::string>> conditions[] = {
      {"", places({"identification \"Winbond 25X/Q Series\", 32 MiB", "addressing (3-byte)", "unprotect from power-up"},
                  {at_0, across, at_end})},
      {"fully protected", places({"addressing (3-byte)", "unprotect"}, {at_0})},
      {"PSP mailbox", places({"addressing (3-byte)", "unprotect from power-up"}, {at_0, across})},
      {"maximum times", places({"addressing (3-byte)", "unprotect from power-up"}, {at_0})},
      {"ROM3 window", places({"addressing (4-byte)", "unprotect from power-up"}, {at_0, across, at_end})},
  };
  for (const auto& [condition, operations] : conditions) {
    std::vector<std::string> done;
    for (const auto& step : check.steps) {
      if (step.condition == condition) done.push_back(step.operation);
    }
    EXPECT_EQ(done, operations) << condition;
  }
  EXPECT_EQ(check.verdict, Verdict::kWorks);
}

// A program slower than the driver's wait: the report names the command the wait followed and
// the one the busy part ignored; the next place's first command meets the part still busy (on a
// part without a mode register, the driver's read of one).
TEST(PartsCheck, AWaitThatRunsOutNamesTheCommandsAroundIt) {
  struct Case {
    std::function<void(sim::FlashPartDatasheet&)> change;
    std::vector<std::pair<const char*, const char*>> steps;  // operation, detail
  };
  const Case cases[] = {
      {[](auto&) {},
       {{"program 0x0-0xFF",
         "PartProgram returned FALSE at 0x0; the driver's wait for the part ended 163 ms after command 02 while the "
         "part was still busy: it ignored the next command, 06; 0x40 holds FF where C0 was expected"},
        {"erase 0xFFF000-0x1000FFF",
         "PartEraseRange returned EFI_DEVICE_ERROR; the driver's wait for the part ended while the part was still busy: "
         "it ignored the next command, 06; 0xFFF000 holds 2A where FF was expected"}}},
      {[](auto& p) { p.mode_register = {}; },
       {{"erase 0xFFF000-0x1000FFF",
         "PartEraseRange returned EFI_DEVICE_ERROR; the driver's wait for the part ended while the part was still busy: "
         "it ignored the next command, 15; 0xFFF000 holds 2A where FF was expected"}}},
  };
  for (const Case& c : cases) {
    sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q256JV");
    part.program_ns = 20'000'000'000;
    c.change(part);
    const tool::PartCheck check = tool::CheckPart(part);
    for (const auto& [operation, detail] : c.steps) {
      const auto step = std::ranges::find_if(check.steps, [&](const tool::CheckStep& s) {
        return s.condition.empty() && s.operation == operation;
      });
      ASSERT_NE(step, check.steps.end()) << operation;
      EXPECT_EQ(step->reason, "wait ran out") << operation;
      EXPECT_EQ(step->detail, detail) << operation;
    }
  }
}

TEST(PartsCheck, TheTableCountsEveryVerdict) {
  std::vector<tool::PartCheck> checks(5);
  checks[1].verdict = checks[2].verdict = Verdict::kLosesData;
  checks[3].verdict = Verdict::kTooSmall;
  checks[4].verdict = Verdict::kWorksWithLimits;
  const std::string table = tool::PartsTableMarkdown(checks);
  EXPECT_NE(table.find("\n5 parts: 1 work, 1 work with limits, 0 fail, 2 lose data, 1 too small for the store.\n"),
            std::string::npos)
      << table;
}

class ToolPartsCheck : public testing::ToolTest {};

TEST_F(ToolPartsCheck, ChecksAnyIdAsAGenericPartOfTheGivenSize) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"parts", "check", "--jedec-id", "EF4019", "--json"},
                                                                {"parts", "check", "--jedec-id", "EF4019", "--size", "0x2000000", "--json"}}) {
    const auto known = Run(args);
    EXPECT_EQ(known.exit_code, 0) << known.err;
    EXPECT_EQ(known.Json()["parts"][0]["part"], "Winbond W25Q256JV") << args.size();
    EXPECT_EQ(known.Json()["parts"][0]["verdict"], "works");
  }

  // The driver decodes capacity code 19 as 32 MiB whatever the part's real size.
  const auto smaller = Run({"parts", "check", "--jedec-id", "0xEF4019", "--size", "0x1000000", "--json"});
  EXPECT_EQ(smaller.exit_code, 1) << smaller.err;
  const auto part = smaller.Json()["parts"][0];
  EXPECT_EQ(part["capacity"], 0x1000000);
  EXPECT_EQ(part["driver_capacity"], 0x2000000);
  EXPECT_EQ(part["failure"]["reason"], "capacity mismatch");

  // The board's 128 KiB NVRAM store does not fit in 64 KiB.
  const auto tiny = Run({"parts", "check", "--jedec-id", "EF4014", "--size", "0x10000", "--json"});
  EXPECT_EQ(tiny.exit_code, 1) << tiny.err;
  EXPECT_EQ(tiny.Json()["parts"][0]["verdict"], "too small for the store");
  EXPECT_EQ(tiny.Json()["parts"][0]["failure"]["reason"], "part too small");

  const auto unknown = Run({"parts", "check", "--jedec-id", "12 34 56"});
  EXPECT_EQ(unknown.exit_code, 1) << unknown.err;
  EXPECT_NE(unknown.out.find("fails"), std::string::npos) << unknown.out;
  EXPECT_NE(unknown.out.find("no identifier of the driver knows this part"), std::string::npos) << unknown.out;
}

TEST_F(ToolPartsCheck, RefusesBadOptionsInOneLine) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"parts", "check", "--part", "Winbond W99"},
                                                                {"parts", "check", "--jedec-id", "EF40"},
                                                                {"parts", "check", "--jedec-id", "EF4019", "--size", "3000"},
                                                                {"parts", "check", "--size", "4096"},
                                                                // check comes once: a second one is an extra argument
                                                                {"parts", "check", "--part", "w25q128jv", "check"}}) {
    const auto run = Run(args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace lvdsdxe
