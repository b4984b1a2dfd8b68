#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "LVDS/LvdsSetupKeySearch.h"
#include "sim/uefi/NvramStores.h"
#include "tests/support/BareBoard.h"
#include "tests/support/GuardedMemory.h"

namespace lvdsdxe {
namespace {

constexpr std::string_view kKey = "LVDSSetupData";

// The counter matcher the search must agree with: the store model's, read as the search's
// result (the size when not found).
size_t CounterMatch(const std::vector<uint8_t>& bytes) {
  return sim::FindLvdsSetupName(bytes).value_or(bytes.size());
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class LvdsSetupKeySearch : public ::testing::Test {
 protected:
  size_t Find(const std::vector<uint8_t>& bytes) { return find(bytes.data(), bytes.size()); }

  test::BareBoard board;
  decltype(&FindLvdsSetupKey) find = IMAGE_SYMBOL(board.image, FindLvdsSetupKey);
};

TEST_F(LvdsSetupKeySearch, FindsWhatTheCounterMatcherFinds) {
  struct Row {
    std::string text;
    size_t expected;  // the position of the key's last byte; the size when not found
  };
  const std::string padding(40, '.');
  const Row rows[] = {
      {"LVDSSetupData", 12},
      {"..LVDSSetupData..", 14},
      {"LLVDSSetupData", 14},              // the leading 'L' hides the name
      {"LVDLVDSSetupData", 16},            // the breaking 'L' is consumed, the name hidden
      {"LVDxLVDSSetupData", 16},           // a break by another byte leaves the name visible
      {"LVLVDSSetupData", 15},             // hidden: the second 'L' breaks "LV"
      {"LVxLVLVDSSetupData", 18},          // the chain: 'L' 3 starts, 'L' 5 breaks, hidden
      {"LLLVDSSetupData", 14},             // 'L' 1 breaks 'L' 0, 'L' 2 starts: found
      {"LLLLVDSSetupData", 16},            // 'L' 3 breaks 'L' 2: hidden
      {"LLVDSSetupData" + padding + "LVDSSetupData", 14 + 40 + 12},  // the second one is used
      {"LVDSSetupDat", 12},                // cut short
      {"AVDSSetupData", 13},               // every byte of the key counts, the 'L' too
      {"", 0},
      {"L", 1},
      {padding + "LVDSSetupData", 52},     // at the very end
      {"LVDSSetupData" + padding + "LVDSSetupData", 12},  // the first one only
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Find(Bytes(row.text)), row.expected) << row.text;
    EXPECT_EQ(CounterMatch(Bytes(row.text)), row.expected) << row.text << " (reference)";
  }
}

// Texts built from fragments of the key, 'L's and other bytes, at every length up to two wide
// blocks and beyond, so that occurrences, hidden ones and chains fall on every block position.
TEST_F(LvdsSetupKeySearch, AgreesWithTheCounterMatcherOnGeneratedStores) {
  const std::string_view pieces[] = {"L", "LV", "LVD", "LVDSSet", "LVDSSetupDat", "LVDSSetupData", "a", "x", "LL"};
  std::mt19937 random(20240614);
  for (int round = 0; round < 4000; ++round) {
    std::vector<uint8_t> bytes;
    const size_t target = random() % 224;
    while (bytes.size() < target) {
      const std::string_view piece = pieces[random() % std::size(pieces)];
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(Find(bytes), CounterMatch(bytes)) << std::string(bytes.begin(), bytes.end());
  }
}

TEST_F(LvdsSetupKeySearch, ReadsNothingBeyondTheBuffer) {
  // Each buffer ends where an inaccessible page begins, so a read past its end faults in every
  // build; the name straddles the end by one byte.
  test::GuardedRegion region(224);
  for (size_t size = 0; size < 224; ++size) {
    std::string text(size, 'L');
    if (size >= 12) text.replace(size - 12, 12, kKey.substr(0, 12));
    const std::vector<uint8_t> bytes = Bytes(text);
    EXPECT_EQ(find(region.Place(bytes), size), CounterMatch(bytes)) << size;
  }
}

TEST_F(LvdsSetupKeySearch, CopesWithLongChainsOfPartialMatches) {
  // 128 KiB of 'L' ending in the name: every 'L' is a link of the chain back to the start.
  std::vector<uint8_t> bytes(0x20000, 'L');
  std::copy(kKey.begin() + 1, kKey.end(), bytes.end() - 12);
  EXPECT_EQ(Find(bytes), CounterMatch(bytes));
  // "LV" repeated: every other 'L' breaks a partial match.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) bytes[i] = 'L', bytes[i + 1] = 'V';
  std::copy(kKey.begin(), kKey.end(), bytes.end() - 13);
  EXPECT_EQ(Find(bytes), CounterMatch(bytes));
}

}  // namespace
}  // namespace lvdsdxe
