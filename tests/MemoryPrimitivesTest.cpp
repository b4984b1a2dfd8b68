#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/MemoryPrimitives.h"
#include "core/ProcessorPrimitives.h"
#include "tests/support/BareBoard.h"

namespace lvdsdxe {
namespace {

class MemoryPrimitives : public ::testing::Test {
 protected:
  // Must stay the first member: the initializers below look their symbols up in its image, and
  // members are initialized in declaration order.
  test::BareBoard board;
  decltype(&FillBytes) fill = IMAGE_SYMBOL(board.image, FillBytes);
  decltype(&ZeroBytes) zero = IMAGE_SYMBOL(board.image, ZeroBytes);
  decltype(&MoveBytes) move = IMAGE_SYMBOL(board.image, MoveBytes);
  decltype(&CompareBytes) compare = IMAGE_SYMBOL(board.image, CompareBytes);
};

std::array<uint8_t, 64> Sequence() {
  std::array<uint8_t, 64> bytes{};
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

// 27 bytes is three 8-byte units and a 3-byte tail. With starts 0 to 7 the range ends at 34 at the
// latest, leaving guard bytes in the 48-byte array.
TEST_F(MemoryPrimitives, ZeroClearsExactlyTheRangeAtAnyAlignment) {
  for (size_t start = 0; start < 8; ++start) {
    std::array<uint8_t, 48> bytes;
    bytes.fill(0xAA);
    EXPECT_EQ(zero(bytes.data() + start, 27), bytes.data() + start);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= start && i < start + 27;
      EXPECT_EQ(bytes[i], inside ? 0 : 0xAA) << "start " << start << " byte " << i;
    }
  }
}

// From 2048 units (16 KiB) on the clear takes the string store; both sides of that switch, with
// a byte tail and an unaligned start, must clear exactly the range.
TEST_F(MemoryPrimitives, ZeroClearsLargeRangesExactlyOnBothSidesOfTheStringStore) {
  constexpr size_t kGuard = 16;
  for (size_t length : {2047 * 8 + 7, 2048 * 8, 2048 * 8 + 5, 128 * 1024}) {
    // The extra 3 bytes make up for the shifted start, so 19 guard bytes lie before the range and
    // 16 behind it.
    std::vector<uint8_t> bytes(length + 2 * kGuard + 3, 0xAA);
    uint8_t* start = bytes.data() + kGuard + 3;
    EXPECT_EQ(zero(start, length), start);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = bytes.data() + i >= start && bytes.data() + i < start + length;
      // ASSERT and not EXPECT, so a wrong clear reports one byte and not thousands.
      ASSERT_EQ(bytes[i], inside ? 0 : 0xAA) << "length " << length << " byte " << i;
    }
  }
}

TEST_F(MemoryPrimitives, FillSetsEveryByteAndNothingElse) {
  std::array<uint8_t, 12> bytes{};
  EXPECT_EQ(fill(bytes.data() + 1, 10, 0x5C), bytes.data() + 1);
  EXPECT_EQ(bytes[0], 0);
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(bytes[i], 0x5C);
  EXPECT_EQ(bytes[11], 0);
  fill(bytes.data(), 0, 0xFF);
  EXPECT_EQ(bytes[0], 0);
}

TEST_F(MemoryPrimitives, MoveHandlesOverlapInBothDirections) {
  struct Case {
    ptrdiff_t destination_shift;  // destination minus source
    size_t length;
  };
  // With shift 1 and length 9, a plain ascending byte copy would overwrite each source byte before
  // reading it and leave 11, the first source value, in all nine places. Negative shifts are the
  // mirror case for a descending copy. Shift 20 with length 17 does not overlap.
  for (Case c : {Case{1, 9}, Case{-1, 9}, Case{3, 30}, Case{-7, 30}, Case{8, 16}, Case{-8, 17},
                 Case{20, 17}, Case{0, 10}, Case{16, 17}, Case{8, 9}}) {  // the last two: one byte of overlap
    auto bytes = Sequence();
    const auto original = bytes;
    uint8_t* source = bytes.data() + 10;
    uint8_t* destination = source + c.destination_shift;
    EXPECT_EQ(move(destination, source, c.length), destination);
    for (size_t i = 0; i < c.length; ++i) {
      EXPECT_EQ(destination[i], original[10 + i])
          << "shift " << c.destination_shift << " length " << c.length << " byte " << i;
    }
  }
}

TEST_F(MemoryPrimitives, MoveOfNothingTouchesNothing) {
  auto bytes = Sequence();
  move(bytes.data(), bytes.data() + 5, 0);
  EXPECT_EQ(bytes, Sequence());
}

TEST_F(MemoryPrimitives, CompareGivesTheFirstDifferenceAsUnsignedBytes) {
  struct Case {
    std::array<uint8_t, 4> first, second;
    uint64_t length;
    int64_t expected;
  };
  // Bytes count as unsigned: 0x01 - 0xFF is -254, where signed bytes would give 1 - (-1) = 2.
  // Differences beyond the length are ignored.
  for (const Case& c : {Case{{1, 2, 0x01, 9}, {1, 2, 0xFF, 0}, 4, -254},
                        Case{{0xFF, 0, 0, 0}, {0x01, 0, 0, 0}, 4, 254},
                        Case{{1, 2, 3, 4}, {1, 2, 3, 4}, 4, 0},
                        Case{{1, 2, 3, 4}, {1, 2, 3, 5}, 3, 0},
                        Case{{7, 0, 0, 0}, {9, 0, 0, 0}, 1, -2},
                        Case{{1, 2, 3, 4}, {1, 2, 3, 5}, 4, -1},  // only the last byte differs
                        Case{{1, 2, 3, 4}, {9, 9, 9, 9}, 0, 0}}) {  // nothing to compare
    EXPECT_EQ(compare(c.first.data(), c.second.data(), c.length), c.expected);
  }
}

TEST(ProcessorPrimitives, CpuidStoresOnlyRequestedRegistersAndReturnsTheLeaf) {
  sim::CpuConfig cpu;
  cpu.signature = 0x00A20F12;
  test::BareBoard board(cpu);
  auto read_cpuid = IMAGE_SYMBOL(board.image, ReadCpuid);
  EXPECT_EQ(read_cpuid(1, nullptr, nullptr, nullptr, nullptr), 1u);
  // EDX starts non-zero because the expected register value is 0; otherwise a skipped store would
  // go unnoticed.
  uint32_t eax = 0, edx = 0xDEAD;
  EXPECT_EQ(read_cpuid(1, &eax, nullptr, nullptr, &edx), 1u);
  EXPECT_EQ(eax, 0x00A20F12u);
  EXPECT_EQ(edx, 0u);
}

}  // namespace
}  // namespace lvdsdxe
