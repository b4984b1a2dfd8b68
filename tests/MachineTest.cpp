#include <gtest/gtest.h>

#include <cstring>

#include "core/TscTimer.h"
#include "sim/MachineFault.h"
#include "tests/support/BareBoard.h"

namespace lvdsdxe {
namespace {

// Models one register at offset 4 from wherever it is mapped; other offsets read 0 and drop
// writes. The access width is ignored, so narrowing the result is left to the caller.
class Register : public sim::MmioDevice {
 public:
  uint64_t Read(uint64_t offset, unsigned) override { return offset == 4 ? value : 0; }
  void Write(uint64_t offset, unsigned, uint64_t v) override {
    if (offset == 4) value = v;
  }
  uint64_t value = 0x1234;
};

TEST(AddressSpace, DispatchesToDevicesAndMemoryViews) {
  sim::Machine machine;
  Register device;
  uint8_t window[16] = {0x11, 0x22, 0x33, 0x44};
  machine.memory().MapDevice("regs", 0xFEC10000, 0x100, device);
  machine.memory().MapMemory("window", 0xFF000000, sizeof window, [&] { return window; });
  EXPECT_EQ(machine.MmioRead(0xFEC10004, 4), 0x1234u);
  machine.MmioWrite(0xFEC10004, 4, 0xCAFE);
  EXPECT_EQ(device.value, 0xCAFEu);
  // Views are read little-endian: 0x11 at the lower address and 0x22 above it give 0x2211.
  EXPECT_EQ(machine.MmioRead(0xFF000000, 2), 0x2211u);
  EXPECT_EQ(machine.PhysicalToPointer(0xFF000002), window + 2);
  EXPECT_TRUE(machine.memory().unclaimed().empty());
}

TEST(AddressSpace, ReadsARangeAsByteReadsWould) {
  // Memory, a later mapping over part of it, a device, and unclaimed addresses in one range.
  sim::Machine machine;
  Register device;
  uint8_t low[64], high[16];
  for (size_t i = 0; i < sizeof low; ++i) low[i] = static_cast<uint8_t>(i);
  std::memset(high, 0xA0, sizeof high);
  machine.memory().MapMemory("low", 0xFF000000, sizeof low, [&] { return low; });
  machine.memory().MapMemory("high", 0xFF000020, sizeof high, [&] { return high; });
  // From 0xFF000000 the layout is: low at 0x00 to 0x3F, high laid over 0x20 to 0x2F, the device at
  // 0x40 to 0x47, and nothing from 0x48 to 0x4F.
  machine.memory().MapDevice("regs", 0xFF000040, 8, device);
  uint8_t bytes[0x50], expected[0x50];
  for (size_t i = 0; i < sizeof expected; ++i) {
    expected[i] = static_cast<uint8_t>(machine.memory().Read(0xFF000000 + i, 1));
  }
  const size_t unclaimed = machine.memory().unclaimed().size();
  machine.memory().ReadBytes(0xFF000000, bytes);
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  EXPECT_EQ(expected[0x1F], 0x1F);
  EXPECT_EQ(expected[0x20], 0xA0);
  EXPECT_EQ(expected[0x30], 0x30);
  // The device answers 0x1234 at its offset 4, and a one-byte read keeps the low byte.
  EXPECT_EQ(expected[0x44], 0x34);
  EXPECT_EQ(expected[0x48], 0xFF);
  // The byte loop logged its share before the count was taken; the range read must log as many
  // again.
  EXPECT_EQ(machine.memory().unclaimed().size(), 2 * unclaimed);
}

TEST(AddressSpace, EachAccessSeesTheMappingThatWinsThereNow) {
  // A later mapping inside an earlier one, visited above, inside and below it in turn; then a
  // device mapped over addresses already read, and removed again.
  sim::Machine machine;
  Register device;
  uint8_t low[64], high[16];
  std::memset(low, 0x10, sizeof low);
  std::memset(high, 0x20, sizeof high);
  sim::AddressSpace& memory = machine.memory();
  memory.MapMemory("low", 0xFF000000, sizeof low, [&] { return low; });
  memory.MapMemory("high", 0xFF000010, sizeof high, [&] { return high; });
  const struct {
    uint64_t offset;
    uint64_t value;
  } kVisits[] = {{0x30, 0x10}, {0x18, 0x20}, {0x08, 0x10}, {0x10, 0x20}, {0x20, 0x10}, {0x1F, 0x20}, {0x0F, 0x10}};
  for (const auto& visit : kVisits) {
    EXPECT_EQ(memory.Read(0xFF000000 + visit.offset, 1), visit.value) << "offset " << visit.offset;
  }
  memory.MapDevice("regs", 0xFF000000, 8, device);
  EXPECT_EQ(memory.Read(0xFF000004, 4), 0x1234u);
  EXPECT_EQ(memory.Read(0xFF000008, 1), 0x10u);
  memory.Unmap("regs");
  EXPECT_EQ(memory.Read(0xFF000004, 1), 0x10u);
  memory.Unmap("high");
  EXPECT_EQ(memory.Read(0xFF000018, 1), 0x10u);
  memory.MapMemory("high", 0xFF000010, sizeof high, [&] { return high; });
  EXPECT_EQ(memory.Read(0xFF000018, 1), 0x20u);
  EXPECT_TRUE(memory.unclaimed().empty());
}

TEST(AddressSpace, UnclaimedAccessesReadAllOnesDropWritesAndAreLogged) {
  sim::Machine machine;
  uint8_t window[4] = {};
  machine.memory().MapMemory("window", 0xFF000000, sizeof window, [&] { return window; });
  EXPECT_EQ(machine.MmioRead(0xFED00000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine.MmioRead(0xFED00000, 1), 0xFFu);
  machine.MmioWrite(0xFF000000, 1, 0x55);  // read-only memory view
  EXPECT_EQ(window[0], 0);
  const auto* open_bus = static_cast<const uint8_t*>(machine.PhysicalToPointer(0xFFBE008F));
  EXPECT_EQ(open_bus[0], 0xFF);
  // Two reads, the dropped write and the pointer translation make four entries, with the write at
  // index 2.
  ASSERT_EQ(machine.memory().unclaimed().size(), 4u);
  EXPECT_TRUE(machine.memory().unclaimed()[2].write);
  EXPECT_EQ(machine.memory().unclaimed()[2].value, 0x55u);
}

TEST(AddressSpace, HostBuffersPassThroughTranslation) {
  sim::Machine machine;
  int buffer = 0;
  EXPECT_EQ(machine.PhysicalToPointer(reinterpret_cast<uint64_t>(&buffer)), &buffer);
  EXPECT_TRUE(machine.memory().unclaimed().empty());
}

TEST(AddressSpace, StrictModeMakesUnclaimedAccessAFault) {
  sim::Machine machine;
  machine.memory().SetStrict(true);
  EXPECT_THROW(machine.MmioRead(0xE0000000, 4), sim::MachineFault);
  EXPECT_THROW(machine.MmioWrite(0xFEC10000, 1, 0), sim::MachineFault);
}

TEST(Machine, APortTheBoardLacksIsAFaultNamingIt) {
  sim::Machine machine;
  try {
    machine.IoWrite8(0x72, 0x98);
    FAIL() << "expected a machine fault";
  } catch (const sim::MachineFault& fault) {
    EXPECT_NE(std::strstr(fault.what(), "0x72"), nullptr) << fault.what();
  }
}

TEST(Machine, EveryAccessAdvancesVirtualTime) {
  sim::Machine machine;
  const uint64_t t0 = machine.Clock().ReadTsc();
  machine.Clock().Pause();
  machine.MmioRead(0xFED00000, 4);
  EXPECT_GT(machine.Clock().ReadTsc(), t0);
  // The two counter reads are the one for t0 and the one in the check above. Costs add up exactly,
  // and asking for now_ns adds none.
  EXPECT_EQ(machine.now_ns(), 2 * machine.costs().tsc_read_ns + machine.costs().pause_ns +
                                  machine.costs().mmio_ns);
}

// Counter reads and pauses, which the image does on the clock in place, stop at the deadline
// as every other access does.
TEST(Machine, AStallThatRunsPastTheDeadlineIsAMachineFault) {
  test::BareBoard board;
  // Half the microsecond the stall waits for, so the deadline falls in the middle of its loop.
  board.machine.SetDeadline(board.machine.now_ns() + 500, "past the deadline");
  try {
    IMAGE_SYMBOL(board.image, StallOneMicrosecond)();
    FAIL() << "expected a machine fault";
  } catch (const sim::MachineFault& fault) {
    EXPECT_STREQ(fault.what(), "past the deadline");
    EXPECT_LE(board.machine.now_ns(), 500 + board.machine.costs().tsc_read_ns);
  }
}

// The counter is floor(time * rate / 10^9), wrapping at 2^64, for every rate and time: across
// second boundaries, past the point where time * rate leaves 64 bits, and at rates too high
// for the split at whole seconds.
TEST(VirtualClock, TheCounterIsTheExactProductOfTimeAndRate) {
  const auto exact = [](uint64_t ns, uint64_t hz) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * hz / 1'000'000'000);
  };
  // 2^64 / 10^9 is about 18,446,744,073.7, so the two neighbouring rates stand on either side of
  // the point where rate * 10^9 leaves 64 bits.
  for (uint64_t hz : {1'000'000ull, 3'600'000'000ull, 4'294'967'291ull, 18'446'744'073ull, 18'446'744'074ull,
                      1ull << 40, ~0ull}) {
    VirtualClock clock{.tsc_hz = hz};
    for (uint64_t ns : {0ull, 1ull, 999'999'999ull, 1'000'000'000ull, 5'124'095'576ull, 106'737'172'480'000ull,
                        (1ull << 63) + 12345, ~0ull}) {
      // The result is rounded down: 999,999,999 ns at 1,000,000 Hz is 999,999 ticks, and one
      // nanosecond later it is 1,000,000.
      EXPECT_EQ(clock.TscAt(ns), exact(ns, hz)) << ns << " ns at " << hz << " Hz";
    }
  }
}

TEST(FirmwareImage, EveryLoadStartsFromTheLoadValues) {
  sim::Machine machine;
  {
    sim::FirmwareImage image(machine);
    *IMAGE_SYMBOL(image, gTscFrequency) = 42;
    // A machine holds one loaded image at a time. The inner scope destroys the first, so the load
    // below succeeds and must not see the 42.
    EXPECT_THROW(sim::FirmwareImage second(machine), std::logic_error);
  }
  sim::FirmwareImage image(machine);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gTscFrequency), 0u);
}

}  // namespace
}  // namespace lvdsdxe
