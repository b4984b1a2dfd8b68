#include <gtest/gtest.h>

#include "core/TscTimer.h"
#include "sim/MachineFault.h"
#include "tests/support/BareBoard.h"

namespace lvdsdxe {
namespace {

// Provides the definition of the current P-state alone, at the base MSR plus the low three bits of
// the status. Code that picks another number finds no MSR there.
sim::CpuConfig CpuWith(uint32_t extended_signature, uint64_t pstate, uint64_t current = 0) {
  sim::CpuConfig cpu;
  cpu.extended_signature = extended_signature;
  cpu.msrs = {{sim::kPStateStatusMsr, current}, {sim::kPStateDefinitionMsr + (current & 7), pstate}};
  return cpu;
}

TEST(TscFrequency, FollowsThePStateEncodingOfTheProcessorFamily) {
  struct Case {
    const char* what;
    uint32_t signature;
    uint64_t pstate;
    uint64_t expected_hz;
  };
  // The family is the base family, plus the extended family when the base is 0xF: 0x00B00F00 gives
  // 0xF + 0xB = 0x1A. The older encoding gives FID * 200 / DID in whole MHz, so 0x0B50 is 80 * 200
  // / 11 = 1454 MHz, or FID * 25 for the DIDs 7 and 61. The results above 2^32 Hz need 64-bit
  // arithmetic.
  const Case cases[] = {
      {"family 1Ah, 12-bit FID in 5 MHz steps", 0x00B00F00, 0xC8, 1'000'000'000},
      {"family 1Ah ignores bits above the FID", 0x00B00F00, 0xFFFF'F000'00C8, 1'000'000'000},
      {"family 19h, FID 0x90 / DID 8", 0x00A00F00, 0x0890, 3'600'000'000},
      {"DID 60 divides", 0x00A00F00, 0x3C90, 480'000'000},
      {"DID 61 multiplies by 25", 0x00A00F00, 0x3D90, 3'600'000'000},
      {"DID 7 multiplies by 25", 0x00A00F00, 0x0790, 3'600'000'000},
      {"DID 0 gives no rate", 0x00A00F00, 0x0090, 0},
      {"base family 6 uses the older encoding", 0x00B00600, 0x0890, 3'600'000'000},
      {"base family 0xE uses the older encoding", 0x00B00E00, 0x0890, 3'600'000'000},
      {"extended family 0x80 uses the FID encoding", 0x08000F00, 0xC8, 1'000'000'000},
      {"only the family fields count", 0xF00FFFFF, 0x0A50, 1'600'000'000},
      {"family 1Ah whatever its model and stepping", 0x00BFFFFF, 0xC8, 1'000'000'000},
      {"all 12 FID bits: above 2^32 Hz", 0x00B00F00, 0xFFF, 20'475'000'000},
      {"all 8 FID bits", 0x00A00F00, 0x0AFF, 5'100'000'000},
      {"FID x 25 above 2^32 Hz", 0x00A00F00, 0x07FF, 6'375'000'000},
      {"DID is bits 13-8: bit 14 is not", 0x00A00F00, 0x4A50, 1'600'000'000},
      {"DID bit 13 counts: 42 divides", 0x00A00F00, 0x2A50, 380'000'000},
      {"the division discards the remainder", 0x00A00F00, 0x0B50, 1'454'000'000},
  };
  for (const Case& c : cases) {
    test::BareBoard board(CpuWith(c.signature, c.pstate));
    EXPECT_EQ(IMAGE_SYMBOL(board.image, GetTscFrequency)(), c.expected_hz) << c.what;
    EXPECT_EQ(*IMAGE_SYMBOL(board.image, gTscFrequency), c.expected_hz) << c.what;
  }
}

TEST(TscFrequency, ReadsTheDefinitionOfTheCurrentPState) {
  test::BareBoard board(CpuWith(0x00A00F00, 0x0A50, 3));  // P3: FID 0x50, DID 10 = 1600 MHz
  EXPECT_EQ(IMAGE_SYMBOL(board.image, GetTscFrequency)(), 1'600'000'000u);
}

// Clearing bit 1 of all ones leaves 101 in the low three bits, which is 5. A wider mask would lead
// to an MSR that does not exist.
TEST(TscFrequency, ThePStateNumberIsBitsTwoToZero) {
  // Every other bit of the status set; only the definition of P5 exists.
  test::BareBoard board(CpuWith(0x00A00F00, 0x0A50, ~uint64_t{0} & ~uint64_t{2}));
  EXPECT_EQ(IMAGE_SYMBOL(board.image, GetTscFrequency)(), 1'600'000'000u);
}

// Zero in the cache means "not derived yet". DID 0 yields zero, so the next call reads the MSRs
// again and finds the new definition.
TEST(TscFrequency, IsDerivedOnceButAgainAfterARateOfZero) {
  test::BareBoard board(CpuWith(0x00A00F00, 0x0090));
  auto get = IMAGE_SYMBOL(board.image, GetTscFrequency);
  EXPECT_EQ(get(), 0u);
  board.machine.cpu().config().msrs[sim::kPStateDefinitionMsr] = 0x0890;
  EXPECT_EQ(get(), 3'600'000'000u);
  board.machine.cpu().config().msrs[sim::kPStateDefinitionMsr] = 0x0790;
  EXPECT_EQ(get(), 3'600'000'000u) << "a derived rate is cached";
}

// The fault must reach the caller and name the MSR that was read, 0xC0010064.
TEST(TscFrequency, AMissingPStateMsrIsAMachineFault) {
  sim::CpuConfig cpu;
  cpu.msrs.erase(sim::kPStateDefinitionMsr);
  test::BareBoard board(cpu);
  try {
    IMAGE_SYMBOL(board.image, GetTscFrequency)();
    FAIL() << "expected a machine fault";
  } catch (const sim::MachineFault& fault) {
    EXPECT_NE(std::string(fault.what()).find("0xc0010064"), std::string::npos) << fault.what();
  }
}

TEST(Stall, LastsOneMicrosecondOfVirtualTime) {
  test::BareBoard board;  // 3.6 GHz both as derived and as the counter's real rate
  auto stall = IMAGE_SYMBOL(board.image, StallOneMicrosecond);
  stall();  // the first stall also derives the rate
  const uint64_t start = board.machine.now_ns();
  EXPECT_EQ(stall(), 1u);
  const uint64_t elapsed = board.machine.now_ns() - start;
  EXPECT_GE(elapsed, 1000u);
  // Allows three rounds of reading and pausing beyond the microsecond for the starting read and
  // the overshoot.
  EXPECT_LE(elapsed, 1000u + 3 * (board.machine.costs().tsc_read_ns + board.machine.costs().pause_ns));
}

TEST(Stall, EndsAtTheFirstReadingStrictlyAboveTheTarget) {
  // Family 1Ah with FID 1: 5 MHz, so the target is 5 ticks on; the counter advances one tick
  // per 10 ns, the cost of each counter read and of each pause.
  sim::CpuConfig cpu = CpuWith(0x00B00F00, 1);
  // The counter's real rate is set apart from the 5 MHz derived from the MSR, so a few ticks can
  // be followed one by one.
  cpu.tsc_hz = 100'000'000;
  test::BareBoard board(cpu);
  // The sum at the end holds just for these costs: five reads and three pauses of 10 ns make 80
  // ns.
  ASSERT_EQ(board.machine.costs().tsc_read_ns, 10u);
  ASSERT_EQ(board.machine.costs().pause_ns, 10u);
  auto stall = IMAGE_SYMBOL(board.image, StallOneMicrosecond);
  stall();  // the first stall also derives the rate
  const uint64_t start = board.machine.now_ns();
  stall();
  // T0, then readings T0+1, T0+3, T0+5 (the target itself: one more pause) and T0+7.
  EXPECT_EQ(board.machine.now_ns() - start, 5 * 10u + 3 * 10u);
}

// With rate 0 the target is the starting reading itself, so a reading one tick later ends the
// wait.
TEST(Stall, WithARateOfZeroEndsAtTheFirstLaterReading) {
  test::BareBoard board(CpuWith(0x00A00F00, 0x0090));
  const uint64_t start = board.machine.now_ns();
  IMAGE_SYMBOL(board.image, StallOneMicrosecond)();
  EXPECT_LE(board.machine.now_ns() - start, 10 * board.machine.costs().tsc_read_ns);
}

}  // namespace
}  // namespace lvdsdxe
