// How long a part's writes take: typical, maximum, or a seeded spread between them, as the
// board chooses.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"
#include "sim/spi/SpiSubsystem.h"
#include "sim/spi/WriteTiming.h"
#include "tools/board/BoardFile.h"
#include "tools/common/InputError.h"

namespace lvdsdxe {
namespace {

using sim::WriteTimes;

constexpr uint64_t kTypical = 45'000'000;
constexpr uint64_t kMaximum = 400'000'000;

std::vector<uint64_t> Draws(sim::WriteTiming timing, int count = 16) {
  sim::WriteDurations durations(timing);
  std::vector<uint64_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(durations.Next(kTypical, kMaximum));
  return draws;
}

TEST(WriteTiming, TypicalAndMaximumAreTheDatasheetFigures) {
  sim::WriteDurations typical({WriteTimes::kTypical});
  sim::WriteDurations maximum({WriteTimes::kMaximum});
  EXPECT_EQ(typical.Next(kTypical, kMaximum), kTypical);
  EXPECT_EQ(maximum.Next(kTypical, kMaximum), kMaximum);
  // A maximum that was not given (0), or one below the typical time, is the typical time.
  EXPECT_EQ(maximum.Next(kTypical, 0), kTypical);
  EXPECT_EQ(maximum.Next(kTypical, kTypical - 1), kTypical);
  sim::WriteDurations spread({WriteTimes::kSpread, 3});
  EXPECT_EQ(spread.Next(kTypical, 0), kTypical);
  spread.Next(0, UINT64_MAX);  // the widest range a board file can give draws without overflow
}

TEST(WriteTiming, TheSpreadLiesBetweenTypicalAndMaximumAndFollowsItsSeed) {
  const auto draws = Draws({WriteTimes::kSpread, 7});
  for (uint64_t draw : draws) {
    EXPECT_GE(draw, kTypical);
    EXPECT_LE(draw, kMaximum);
  }
  EXPECT_GT(std::set(draws.begin(), draws.end()).size(), draws.size() / 2) << "the draws vary";
  EXPECT_EQ(Draws({WriteTimes::kSpread, 7}), draws) << "the same seed, the same times";
  EXPECT_NE(Draws({WriteTimes::kSpread, 8}), draws);
}

// Every kind of write on a part takes the chosen time: the part is busy until exactly then.
TEST(WriteTiming, APartsWritesTakeTheChosenTime) {
  sim::FlashPartDatasheet row = *sim::FindFlashPart("Winbond W25Q128JV");
  row.erase = {{0x20, 4096, sim::EraseAddressing::kCurrentMode, 45'000'000, 400'000'000}};
  row.program_ns = 400'000;
  row.program_max_ns = 3'000'000;
  row.status_write_ns = 10'000'000;
  row.status_write_max_ns = 15'000'000;
  struct Write {
    uint8_t opcode;
    std::vector<uint8_t> sent;
    uint64_t typical_ns, max_ns;
  };
  const Write writes[] = {{0x20, {0, 0x10, 0}, 45'000'000, 400'000'000},
                          {0x02, {0, 0x20, 0, 0x55}, 400'000, 3'000'000},
                          {0x01, {0x00}, 10'000'000, 15'000'000}};
  for (WriteTimes times : {WriteTimes::kTypical, WriteTimes::kMaximum}) {
    for (const Write& write : writes) {
      SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int{write.opcode});
      sim::Machine machine;
      sim::SpiNorPart part(row, machine, {}, {}, {times});
      part.Transfer(0x06, {}, 0);
      part.Transfer(write.opcode, write.sent, 0);
      const uint64_t expected = times == WriteTimes::kTypical ? write.typical_ns : write.max_ns;
      machine.Advance(expected - 1);
      EXPECT_TRUE(part.busy());
      machine.Advance(1);
      EXPECT_FALSE(part.busy());
    }
  }
}

TEST(WriteTiming, TheBoardFileChoosesTheTimes) {
  const auto parse = [](const char* text) { return tool::ParseBoardJson(tool::Json::parse(text), "test"); };
  EXPECT_EQ(parse("{}").config.spi.write_timing.times, WriteTimes::kTypical);
  const auto spread = parse(R"({"flash": {"write_times": "spread", "write_times_seed": 42}})").config.spi.write_timing;
  EXPECT_EQ(spread.times, WriteTimes::kSpread);
  EXPECT_EQ(spread.seed, 42u);
  EXPECT_THROW(parse(R"({"flash": {"write_times": "slow"}})"), tool::InputError);

  // The board's part takes the chosen times: the default part's 4 KiB erase, 45/400 ms.
  const auto maximum = parse(R"({"flash": {"write_times": "maximum"}})");
  EXPECT_EQ(maximum.config.spi.write_timing.times, WriteTimes::kMaximum);
  sim::Machine machine;
  sim::SpiSubsystem spi(machine, tool::BuildBoardConfig(maximum, ".").spi);
  spi.part().Transfer(0x06, {}, 0);
  spi.part().Transfer(0x20, std::vector<uint8_t>{0, 0, 0}, 0);
  machine.Advance(kMaximum - 1);
  EXPECT_TRUE(spi.part().busy());
  machine.Advance(1);
  EXPECT_FALSE(spi.part().busy());
}

}  // namespace
}  // namespace lvdsdxe
