#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debug/TraceArea.h"
#include "tests/support/CmosBoard.h"

namespace lvdsdxe {
namespace {

// The index map, spelled from its summary: a slot's module-entry bytes from 0xA0 + 8s, its name
// bytes from 0xC0 + 16s with AuxByte as the sixteenth, its line from 0x90 + 2s.
uint8_t MapIndex(int slot, int column) {
  // Columns 0 to 25 follow the order in which a push copies a slot, so AuxByte comes between the
  // fifth and sixth module-entry bytes. For slot 1, column 5 gives 0xCF + 16 = 0xDF and column 6
  // gives 0xA5 + 8 = 0xAD. Slot 3's line ends at 0x97, just below the control bytes.
  if (column <= 4) return static_cast<uint8_t>(0xA0 + 8 * slot + column);
  if (column == 5) return static_cast<uint8_t>(0xCF + 16 * slot);
  if (column <= 8) return static_cast<uint8_t>(0xA5 + 8 * slot + column - 6);
  if (column <= 23) return static_cast<uint8_t>(0xC0 + 16 * slot + column - 9);
  return static_cast<uint8_t>(0x90 + 2 * slot + column - 24);
}

struct Access {
  uint8_t index;
  bool write;
  uint8_t value;
  bool operator==(const Access&) const = default;
};

// GoogleTest prints mismatches through this operator. The int casts keep the bytes from being
// printed as characters.
std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << (a.write ? "write " : "read ") << std::hex << int(a.index) << "=" << int(a.value);
}

class TraceAreaTest : public ::testing::Test {
 protected:
  TraceAreaTest() {
    // Every byte distinct, so that each copy shows where it came from.
    for (int index = 0; index < 256; ++index) extended[index] = static_cast<uint8_t>(index ^ 0x3C);
    // 0x98 is the enable flag and 0x99 the number of filled history slots.
    extended[0x98] = 1;
    extended[0x99] = 0;
  }

  // The extended-bank accesses so far; each must have had its own index write.
  std::vector<Access> Accesses() const {
    std::vector<Access> accesses;
    for (const sim::CmosAccess& a : board.cmos.log()) {
      EXPECT_EQ(a.bank, sim::CmosBank::kExtended);
      EXPECT_TRUE(a.after_index_write);
      accesses.push_back({a.index, a.write, a.value});
    }
    return accesses;
  }

  test::CmosBoard board;
  std::array<uint8_t, 256>& extended = board.cmos.extended();
};

// The list is compared as a sequence, so its order counts: here 0xCF follows 0xA7, whereas a push
// copies it right after the fifth module-entry byte.
std::vector<Access> ClearWrites() {
  std::vector<Access> writes;
  for (int index : {0x98, 0x99, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xCF}) {
    writes.push_back({static_cast<uint8_t>(index), true, 0});
  }
  for (int index = 0xC0; index <= 0xCE; ++index) writes.push_back({static_cast<uint8_t>(index), true, 0});
  writes.push_back({0x90, true, 0});
  writes.push_back({0x91, true, 0});
  return writes;
}

TEST_F(TraceAreaTest, ClearWritesTheControlBytesAndTheCurrentRecordInOrder) {
  auto before = extended;
  IMAGE_SYMBOL(board.image(), ClearTraceArea)();
  const std::vector<Access> expected = ClearWrites();
  EXPECT_EQ(Accesses(), expected);
  for (const Access& a : expected) before[a.index] = 0;
  EXPECT_EQ(extended, before);  // the history slots and the rest of the bank stay
}

TEST_F(TraceAreaTest, FirstPushOnAnUninitialisedAreaClearsAndEnablesOnly) {
  extended[0x98] = 0;
  auto before = extended;
  IMAGE_SYMBOL(board.image(), PushTraceHistory)();
  // A zero flag leads to the clear instead of a copy. The flag is written twice, 0 at the start of
  // the clear and 1 at the very end, while the count stays 0.
  std::vector<Access> expected = {{0x98, false, 0}};
  for (const Access& a : ClearWrites()) expected.push_back(a);
  expected.push_back({0x98, true, 1});
  EXPECT_EQ(Accesses(), expected);
  for (const Access& a : expected) before[a.index] = a.write ? a.value : before[a.index];
  EXPECT_EQ(extended, before);
}

TEST_F(TraceAreaTest, PushFillsTheHistoryThenShiftsItAndKeepsTheCurrentRecord) {
  for (const int count : {0, 1, 2, 3, 7}) {
    SCOPED_TRACE(count);
    extended[0x99] = static_cast<uint8_t>(count);
    auto expected = extended;
    const auto CopySlot = [&](int from, int to) {
      // Reads the bank as it stands before the push and writes to the expected copy, so the order
      // of the CopySlot calls does not affect the expectation.
      for (int column = 0; column < 26; ++column) expected[MapIndex(to, column)] = extended[MapIndex(from, column)];
    };
    // A free slot takes the current record: with count 2, slot 0 goes to slot 3 and the count
    // becomes 3.
    if (count < 3) {
      CopySlot(0, count + 1);
      expected[0x99] = static_cast<uint8_t>(count + 1);
    } else {
      // From 3 upwards the content of slot 1 is dropped, the others move down, and the count byte
      // keeps its value, even 7.
      CopySlot(2, 1);
      CopySlot(3, 2);
      CopySlot(0, 3);
    }
    board.cmos.ClearLog();
    IMAGE_SYMBOL(board.image(), PushTraceHistory)();
    EXPECT_EQ(extended, expected);
  }
}

TEST_F(TraceAreaTest, PushOnAFullHistoryCopiesColumnByColumnInOrder) {
  extended[0x99] = 3;
  const auto before = extended;
  // The flag and count are read once, then 3 slots of 26 columns take a read and a write each,
  // which makes 158 accesses. The count is not written back.
  std::vector<Access> expected = {{0x98, false, 1}, {0x99, false, 3}};
  for (const auto& [from, to] : {std::pair{2, 1}, {3, 2}, {0, 3}}) {
    for (int column = 0; column < 26; ++column) {
      // Slot 2 is read after slot 1 took its copy, but slot 2 itself is read before it changes.
      const uint8_t value = before[MapIndex(from, column)];
      expected.push_back({MapIndex(from, column), false, value});
      expected.push_back({MapIndex(to, column), true, value});
    }
  }
  IMAGE_SYMBOL(board.image(), PushTraceHistory)();
  EXPECT_EQ(Accesses(), expected);
}

struct LocationCase {
  std::string path;
  bool recorded;
  std::string name;
};

TEST_F(TraceAreaTest, LocationRecordsNameTheBaseNameOutsideTheFilteredPackages) {
  const std::string long_directory(253, 'd');
  const LocationCase cases[] = {
      {"LVDS/LVDSDxe.cpp", true, "LVDSDxe"},
      {"Build\\LVDS\\LVDSDxe.cpp", true, "LVDSDxe"},
      {"Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.cpp", true, "SpiFchCommandLi"},
      {"Library\\ZorCspSmmBootScriptLib\\ZorCspSmmBootScriptLib.cpp", true, "ZorCspSmmBootSc"},
      {"a\\MDEMODULEPKG\\Core\\Dxe.c", false, ""},
      {"a/mdemodulepkg/Core/Dxe.c", false, ""},
      {"b\\INTELFRAMEWORKPKG\\x.c", false, ""},
      {"b/IntelFrameworkModulePkg/x.c", false, ""},
      {"dir/MdePkgLib.c", false, ""},
      {"dir/XMDEPKG/x.c", false, ""},
      {"MdePkg/Library/Print.c", true, "Print"},
      {"MdePk/x.c", true, "x"},
      {"dir/MxePkg/x.c", true, "x"},  // a package's name but for its second letter
      {"dir/MeePkg/x.c", true, "x"},  // ... a letter one bit away from the name's (d, e)
      {"LVDSDxe.cpp", true, "LVDSDxe"},
      {"dir/Makefile", true, "Makefile"},
      {"dir/a.b.c", true, "a"},
      {"dir/.hidden", true, ""},
      {"dir/", true, ""},
      {"/", true, ""},
      {"", true, ""},
      // No NUL within the forward scan: the name is whatever stands from position 253 on.
      {long_directory + "TailName.cpp", true, "TailName"},
      {long_directory + std::string(7, 'd') + "/MDEPKG/x.c", true, "ddddddd/MDEPKG/"},
      {std::string(251, 'e') + "/", true, ""},
      // Position 252 is the scan's last: a NUL there ends the path, a package there filters it.
      {std::string(246, 'e') + "/N.cpp", true, "N"},
      {std::string(252, 'e') + "MDEPKG/x.c", false, ""},
      {std::string(253, 'e') + "MDEPKG/x.c", true, "MDEPKG/x"},
  };
  const auto build = IMAGE_SYMBOL(board.image(), BuildLocationRecord);
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.path);
    // Exactly the path's bytes on the heap, so that a read past its NUL or before it is caught.
    auto path = std::make_unique<char[]>(c.path.size() + 1);
    std::memcpy(path.get(), c.path.c_str(), c.path.size() + 1);
    LocationRecord record;
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(build(path.get(), 733, &record), c.recorded ? TRUE : FALSE);
    if (!c.recorded) continue;
    uint8_t name[15] = {};
    std::memcpy(name, c.name.data(), c.name.size());
    EXPECT_EQ(std::memcmp(record.FileName, name, 15), 0) << std::string(record.FileName, record.FileName + 15);
    EXPECT_EQ(record.Line, 733);
  }
}

TEST_F(TraceAreaTest, LocationRecordsKeepTheLowSixteenBitsOfTheLineAndNeedAnEnabledArea) {
  const auto build = IMAGE_SYMBOL(board.image(), BuildLocationRecord);
  LocationRecord record;
  ASSERT_TRUE(build("LVDS/LVDSDxe.cpp", 0x12345, &record));
  EXPECT_EQ(record.Line, 0x2345);

  extended[0x98] = 0;
  board.cmos.ClearLog();
  EXPECT_FALSE(build("LVDS/LVDSDxe.cpp", 151, &record));
  EXPECT_EQ(Accesses(), (std::vector<Access>{{0x98, false, 0}}));
  // This push finds the flag at 0 and sets it to 1. The next build succeeds because the flag is
  // read from CMOS again, not remembered.
  IMAGE_SYMBOL(board.image(), PushTraceHistory)();
  EXPECT_TRUE(build("LVDS/LVDSDxe.cpp", 151, &record));
}

}  // namespace
}  // namespace lvdsdxe
