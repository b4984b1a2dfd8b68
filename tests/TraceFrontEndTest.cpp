// The debug front-ends on a board with CMOS: what TraceMessage and TraceLocation leave in the
// trace area, and how DebugServicePrint finds and calls the outside debug service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LibraryServices.h"
#include "debug/DebugService.h"
#include "debug/TracePoint.h"
#include "debug/TraceText.h"
#include "sim/Board.h"
#include "sim/uefi/DebugServiceDouble.h"
#include "sim/uefi/UefiPlatform.h"
#include "tests/support/CmosBoard.h"
#include "tests/support/PrintEngineCalls.h"
#include "tools/board/BoardFile.h"
#include "tools/cmos/CmosTrace.h"

namespace lvdsdxe {
namespace {

using test::Slot;

// 36 characters, so brackets around the text stand 37 positions apart.
constexpr char kGuidText[] = "669ED5B1-49A3-4C59-9D2D-0432AD6CDB61";
// The same GUID as a structure, for messages that print it with %g.
constexpr EFI_GUID kGuid = {0x669ED5B1, 0x49A3, 0x4C59, {0x9D, 0x2D, 0x04, 0x32, 0xAD, 0x6C, 0xDB, 0x61}};

// Unlike an extended-bank log, this one also records the bank, because a module entry reads the
// clock from the standard bank between its trace-area writes.
struct Access {
  bool extended;
  uint8_t index;
  bool write;
  uint8_t value;
  bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << (a.extended ? "ext " : "rtc ") << (a.write ? "write " : "read ") << std::hex << int(a.index)
             << "=" << int(a.value);
}

// Calls the front-ends on a board whose clock stands at 31 December, 23:59, which is where the
// packed time bytes 0C FD FB in the tests come from. The trace area starts enabled with an empty
// history.
class TraceFrontEnd : public ::testing::Test {
 protected:
  TraceFrontEnd() : board({2024, 12, 31, 23, 59, 0}) {
    // 0xEE in the whole trace area makes a byte that was not written stand out from one that was
    // cleared to 0.
    for (int index = 0x90; index < 0x100; ++index) extended[index] = 0xEE;
    extended[0x98] = 1;
    extended[0x99] = 0;
  }

  // Widens each argument to 64 bits, so that the formatter finds one full slot per argument.
  // Pointers must go through Slot first, since static_cast does not turn a pointer into an
  // integer.
  template <class... Args>
  BOOLEAN Message(const char* format, Args... args) {
    // TRUE comes back for a module entry and for a null format, FALSE for an ordinary message.
    return IMAGE_SYMBOL(board.image(), TraceMessage)(kTraceLevel, format, static_cast<uint64_t>(args)...);
  }
  void Location(const char* path, UINTN line) { IMAGE_SYMBOL(board.image(), TraceLocation)(path, line); }

  // Also checks that each access, in either bank, had its own index write.
  std::vector<Access> Accesses() const {
    std::vector<Access> accesses;
    for (const sim::CmosAccess& a : board.cmos.log()) {
      EXPECT_TRUE(a.after_index_write);
      accesses.push_back({a.bank == sim::CmosBank::kExtended, a.index, a.write, a.value});
    }
    return accesses;
  }

  std::string FileName() const { return std::string(extended.begin() + 0xC0, extended.begin() + 0xCF); }
  std::vector<uint8_t> Bytes(int first, int count) const {
    return {extended.begin() + first, extended.begin() + first + count};
  }

  test::CmosBoard board;
  std::array<uint8_t, 256>& extended = board.cmos.extended();
};

// The null format is caught before any CMOS access: even the enable flag is not read.
TEST_F(TraceFrontEnd, ANullFormatRecordsNothing) {
  EXPECT_TRUE(IMAGE_SYMBOL(board.image(), TraceMessage)(kTraceLevel, nullptr));
  EXPECT_TRUE(board.cmos.log().empty());
}

TEST_F(TraceFrontEnd, AnOrdinaryMessageLeavesItToTheLocationToRecord) {
  EXPECT_FALSE(Message("UpdateLvdsSetupToNvram Start\n"));
  EXPECT_FALSE(Message("Status %r at %a\n", EFI_NOT_FOUND, Slot("x")));
  EXPECT_FALSE(Message(""));
  EXPECT_TRUE(board.cmos.log().empty());

  // The location does the recording: it reads the flag, then writes the 15 name bytes and the
  // line, high byte first.
  Location("LVDS/LVDSDxe.cpp", 151);
  std::vector<Access> expected = {{true, 0x98, false, 1}};
  // The explicit length keeps the eight NULs behind the seven letters; without it the string would
  // end at the first NUL.
  const std::string name("LVDSDxe\0\0\0\0\0\0\0\0", 15);
  for (int i = 0; i < 15; ++i) expected.push_back({true, static_cast<uint8_t>(0xC0 + i), true, uint8_t(name[i])});
  expected.push_back({true, 0x90, true, 0x00});
  expected.push_back({true, 0x91, true, 151});
  EXPECT_EQ(Accesses(), expected);
  EXPECT_EQ(extended[0xCF], 0xEE);  // AuxByte stays

  Location("LVDS/LVDSDxe.cpp", 733);
  // 733 is 0x2DD, so 0x02 goes to 0x90 and 0xDD to 0x91. This second record overwrites the first,
  // and no history is pushed.
  EXPECT_EQ(Bytes(0x90, 2), (std::vector<uint8_t>{0x02, 0xDD}));
}

// The flag read is the sole access; name and line are left as they were.
TEST_F(TraceFrontEnd, ALocationNeedsAnInitialisedArea) {
  extended[0x98] = 0;
  Location("LVDS/LVDSDxe.cpp", 151);
  EXPECT_EQ(Accesses(), (std::vector<Access>{{true, 0x98, false, 0}}));
}

TEST_F(TraceFrontEnd, AModuleEntryRecordsGuidTimeAndClearsTheLocationInOrder) {
  EXPECT_TRUE(Message("LvdsDxe.Entry([%g])\n", Slot(&kGuid)));
  // The GUID bytes are stored in the order of the text, 66 9E D5 B1, not in the little-endian
  // order of the structure's first field. The clock is read month first and minutes last, before
  // the three packed bytes are written. Unlike a location, an entry does not read the enable flag
  // at 0x98.
  std::vector<Access> expected = {
      {true, 0xA0, true, 0x66}, {true, 0xA1, true, 0x9E}, {true, 0xA2, true, 0xD5}, {true, 0xA3, true, 0xB1},
      {true, 0xA4, true, 0x70}, {false, 0x08, false, 0x12}, {false, 0x07, false, 0x31},
      {false, 0x04, false, 0x23}, {false, 0x02, false, 0x59}, {true, 0xA5, true, 0x0C},
      {true, 0xA6, true, 0xFD}, {true, 0xA7, true, 0xFB},
  };
  // The name and line of the previous module are zeroed, so they cannot be taken for a location in
  // the new one.
  for (int i = 0; i < 15; ++i) expected.push_back({true, static_cast<uint8_t>(0xC0 + i), true, 0});
  expected.push_back({true, 0x90, true, 0});
  expected.push_back({true, 0x91, true, 0});
  EXPECT_EQ(Accesses(), expected);
  EXPECT_EQ(extended[0xCF], 0xEE);
  EXPECT_EQ(extended[0x99], 0);  // no PEI-core entry, no history push
}

// Each byte comes from the next two characters, and one '-' behind them is skipped: only the
// characters read as digits must be hexadecimal, in either case.
TEST_F(TraceFrontEnd, EveryTextWhoseReadDigitsAreHexGivesTheGuid) {
  std::string lower = kGuidText;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  const std::string cases[] = {
      kGuidText,
      lower,
      "669ED5B149A34C599D2D0432AD6CDB61FFFF",  // 36 digits, no dash: the first 32 are the bytes
      "669ED5B149A34C599D2D0432AD6CDB61x-z!",  // the last four are never read as digits
      "66-9E-D5-B1-49A34C599D2D0432AD6CDB61",  // a dash behind any byte is skipped
  };
  for (const std::string& guid : cases) {
    SCOPED_TRACE(guid);
    // With another length the ']' would not stand 37 positions behind the '[', and the case would
    // no longer test the digits.
    ASSERT_EQ(guid.size(), 36u);
    // Resets the first and last of the five bytes, so that the result of the previous case cannot
    // satisfy this one.
    extended[0xA0] = extended[0xA4] = 0;
    EXPECT_TRUE(Message(("Module.ENTRY(Name [" + guid + "] at %d)").c_str(), 7));
    EXPECT_EQ(Bytes(0xA0, 5), (std::vector<uint8_t>{0x66, 0x9E, 0xD5, 0xB1, 0x70}));
  }
  // The GUID text may open the message and may end it.
  const std::string at_the_ends[] = {"[" + std::string(kGuidText) + "] Dxe.ENTRY(", "Dxe.ENTRY([" + std::string(kGuidText) + "]"};
  for (const std::string& message : at_the_ends) {
    SCOPED_TRACE(message);
    extended[0xA0] = extended[0xA4] = 0;
    EXPECT_TRUE(Message(message.c_str()));
    EXPECT_EQ(Bytes(0xA0, 5), (std::vector<uint8_t>{0x66, 0x9E, 0xD5, 0xB1, 0x70}));
  }
}

// The clock registers hold BCD. The first byte is the month, the second the day times 8 plus the
// top three bits of the hours, the third the low two bits of the hours times 64 plus the minutes.
// For 4 July, 09:05: 07, then 4 * 8 + 2 = 0x22, then 1 * 64 + 5 = 0x45.
TEST_F(TraceFrontEnd, TheEntryTimePacksMonthDayHoursAndMinutes) {
  const struct {
    uint8_t month, day, hours, minutes;
    std::vector<uint8_t> packed;
  } cases[] = {
      {0x12, 0x31, 0x23, 0x59, {0x0C, 0xFD, 0xFB}},
      {0x01, 0x01, 0x00, 0x00, {0x01, 0x08, 0x00}},
      {0x07, 0x04, 0x09, 0x05, {0x07, 0x22, 0x45}},
  };
  for (const auto& c : cases) {
    auto& rtc = board.cmos.standard();
    rtc[0x08] = c.month;
    rtc[0x07] = c.day;
    rtc[0x04] = c.hours;
    rtc[0x02] = c.minutes;
    // Without brackets around %g no GUID text is found, yet the time is still recorded.
    EXPECT_TRUE(Message("x.ENTRY(%g)", Slot(&kGuid)));
    EXPECT_EQ(Bytes(0xA5, 3), c.packed) << std::hex << int(c.month) << " " << int(c.day);
  }
}

// "%%" is formatted to a single '%', 0x25, which differs from 'e', 0x65, in bit 0x40 alone. The
// literal with \x0E is split because the following E would otherwise be taken as part of the hex
// escape.
TEST_F(TraceFrontEnd, OnlyAnExactDotEntryParenIsAModuleEntryMarker) {
  const struct {
    std::string message;
    bool entry;
  } cases[] = {
      {"Dxe.ENTRY(", true},
      {"Dxe.entry(", true},
      {"Dxe.EnTrY(", true},
      {".ENTRY(", true},
      {"Dxe. ENTRY(", false},
      {"Dxe ENTRY(", false},
      {"Dxe.ENTRY (", false},
      {"Dxe,ENTRY(", false},
      {"Dxe.ENTRY", false},
      // Only letters match in either case: characters that differ from '.', '(' or 'E' in
      // bit 0x20 or 0x40 alone match nothing.
      {"Dxe\x0E" "ENTRY(", false},
      {"Dxe.ENTRY\x08", false},
      {"Dxe.%%NTRY(", false},
      {std::string(250, 'x') + ".ENTRY(", false},  // the marker lies beyond the 254-character cut
      {std::string(247, 'x') + ".ENTRY(", true},
  };
  // The marker has 7 characters: behind 247 others it ends exactly at the 254th, behind 250 it
  // would end at the 257th and is cut.
  for (const auto& c : cases) EXPECT_EQ(Message(c.message.c_str()), c.entry ? TRUE : FALSE) << c.message;
}

TEST_F(TraceFrontEnd, APeiCoreEntryPushesTheRecordAsItStoodBefore) {
  extended[0xA0] = 0x11;  // the previous module's GUID prefix
  EXPECT_TRUE(Message("Dxe.ENTRY([%g])", Slot(&kGuid)));
  EXPECT_EQ(extended[0x99], 0);

  // A PEI-core entry first pushes the current record into the history and then writes its own.
  EXPECT_TRUE(Message("PeiCore.Entry([%g])", Slot(&kGuid)));
  EXPECT_EQ(extended[0x99], 1);
  EXPECT_EQ(extended[0xA8], 0x66);  // slot 1 holds the record from before this message

  // A value that neither message writes: finding it in slot 2, at 0xA0 + 16, while slot 0 is
  // zeroed shows that the push comes before the new record. The text also shows that the PEI-core
  // marker need not be the first entry marker in the message.
  extended[0xA0] = 0x22;
  EXPECT_TRUE(Message("x.ENTRY( then peicore.entry( later"));
  EXPECT_EQ(extended[0x99], 2);
  EXPECT_EQ(extended[0xB0], 0x22);
  EXPECT_EQ(extended[0xA0], 0x00);  // no GUID text in this one
}

TEST_F(TraceFrontEnd, AnEntryWithoutAValidGuidTextRecordsAZeroGuid) {
  std::string bad_digit = kGuidText;
  // Position 5 belongs to the third byte. The two good bytes before it must not be kept: a failed
  // parse gives zeros throughout.
  bad_digit[5] = 'G';
  std::string misplaced_dash = kGuidText;
  // The text now begins "669ED5B14-", so after B1 the pair "4-" is read as digits and the dash
  // fails.
  std::swap(misplaced_dash[8], misplaced_dash[9]);
  // In the last case "Dxe.ENTRY(", 207 fillers and '[' take 218 characters and the GUID text the
  // next 36, which makes 254. The ']' would be the 255th and is cut off.
  const std::string cases[] = {
      "Dxe.ENTRY()",
      "Dxe.ENTRY([" + bad_digit + "])",
      "Dxe.ENTRY([" + misplaced_dash + "])",
      "Dxe.ENTRY([" + std::string(kGuidText) + " ])",  // ']' one too far
      "Dxe.ENTRY([" + std::string(kGuidText, 35) + "])",  // one too near
      "Dxe.ENTRY([-------------------------------------])",
      "Dxe.ENTRY([66-9E-D5-B1-49-A3-4C-59-9D-2D-04-32-])",  // the dashes leave too few digits: ']' read as one
      // The GUID text reaches past the 254-character cut: its ']' is not in the message.
      "Dxe.ENTRY(" + std::string(207, 'x') + "[" + kGuidText + "]",
  };
  for (const std::string& message : cases) {
    SCOPED_TRACE(message);
    // With 0xEE in place beforehand, the zeros and the time must really be written to pass.
    std::fill_n(extended.begin() + 0xA0, 8, 0xEE);
    EXPECT_TRUE(Message(message.c_str()));
    EXPECT_EQ(Bytes(0xA0, 5), std::vector<uint8_t>(5, 0));
    // The missing GUID does not hold back the entry: its time is recorded as usual.
    EXPECT_EQ(Bytes(0xA5, 3), (std::vector<uint8_t>{0x0C, 0xFD, 0xFB}));
  }
  // The first bracket pair decides, even when a valid GUID text follows it.
  EXPECT_TRUE(Message(("Dxe.ENTRY([" + bad_digit + "] [" + kGuidText + "])").c_str()));
  EXPECT_EQ(extended[0xA0], 0);
  // A '[' whose partner is not 37 characters on does not hide a later GUID text.
  EXPECT_TRUE(Message(("Dxe.ENTRY([x] [" + std::string(kGuidText) + "])").c_str()));
  EXPECT_EQ(extended[0xA0], 0x66);
}

// The length limits where the marker may start, not where it ends. It starts at position 2 here,
// so length 3 finds it and length 2 does not, although the marker runs on to the 16th character.
TEST(TraceText, FindsThePeiCoreMarkerWithinTheLengthAndReadsHexDigits) {
  test::BareBoard board;
  const auto contains = IMAGE_SYMBOL(board.image, ContainsPeiCoreEntry);
  EXPECT_TRUE(contains("x PeiCore.Entry(", 3));
  EXPECT_FALSE(contains("x PeiCore.Entry(", 2));
  EXPECT_FALSE(contains("PEICORE.ENTRY", 13));
  EXPECT_FALSE(contains("PEICORE .ENTRY(", 15));
  const auto hex = IMAGE_SYMBOL(board.image, HexDigitValue);
  const std::string digits = "0123456789ABCDEFabcdef";
  // The lower-case letters start at position 16, so 'a' gives 16 - 6 = 10, the same as 'A'.
  for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(hex(digits[i]), i < 16 ? i : i - 6) << digits[i];
  // These include the direct neighbours of the digit and letter ranges, where a wrong bound would
  // show.
  for (const char c : {'g', 'G', '/', ':', '@', '`', '\0', '-'}) EXPECT_EQ(hex(c), kNotHexDigit) << c;
}

// Runs DebugServicePrint on a bare board joined to simulated UEFI services. The platform is built
// on the board's machine, so board must stay declared before it.
class DebugServiceReports : public ::testing::Test {
 protected:
  DebugServiceReports() {
    *IMAGE_SYMBOL(board.image, gBootServices) = platform.system_table()->BootServices;
  }

  // Passes exactly two 64-bit arguments, so the formats used with it take two values.
  EFI_STATUS Report(const char* format, uint64_t a, uint64_t b) {
    return IMAGE_SYMBOL(board.image, DebugServicePrint)(kDebugServiceErrorLevel, format, a, b);
  }

  test::BareBoard board;
  sim::UefiPlatform platform{board.machine};
};

// The service pointer stays null after a failed lookup, so the next report searches again and a
// service installed later is picked up without any reset.
TEST_F(DebugServiceReports, AnAbsentServiceDropsTheReportAndIsLookedForAgain) {
  EXPECT_EQ(Report("%a: %r\n", Slot("PcdLib"), EFI_NOT_FOUND), EFI_NOT_FOUND);
  EXPECT_EQ(Report("%a: %r\n", Slot("PcdLib"), EFI_NOT_FOUND), EFI_NOT_FOUND);
  EXPECT_EQ(platform.log().Count("LocateProtocol"), 2u);
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gDebugService), nullptr);

  sim::DebugServiceDouble service(platform.log(), IMAGE_SYMBOL(board.image, FormatTextList));
  service.Install(platform.protocols());
  EXPECT_EQ(Report("%a: %r\n", Slot("PcdLib"), EFI_NOT_FOUND), EFI_SUCCESS);
  EXPECT_EQ(platform.log().Count("LocateProtocol"), 3u);
  ASSERT_EQ(service.calls().size(), 1u);
}

TEST_F(DebugServiceReports, APresentServiceIsLocatedOnceAndGetsLevelFormatAndArguments) {
  sim::DebugServiceDouble service(platform.log(), IMAGE_SYMBOL(board.image, FormatTextList));
  service.Install(platform.protocols());
  // An error status shows that the result is the service's own. It does not make the second report
  // look for the service again.
  service.set_status(EFI_DEVICE_ERROR);
  EXPECT_EQ(Report("%a: %r\n", Slot("PcdLib"), EFI_NOT_FOUND), EFI_DEVICE_ERROR);
  EXPECT_EQ(Report("token %d of %a\n", 42, Slot("PcdLib")), EFI_DEVICE_ERROR);
  EXPECT_EQ(platform.log().Count("LocateProtocol"), 1u);
  EXPECT_EQ(static_cast<void*>(*IMAGE_SYMBOL(board.image, gDebugService)), service.interface());
  ASSERT_EQ(service.calls().size(), 2u);
  EXPECT_EQ(service.calls()[0].level, 0x80000000u);
  EXPECT_EQ(service.calls()[0].format, "%a: %r\n");
  // The service is handed the format unexpanded; the line end becomes "\r\n" in the formatted
  // text.
  EXPECT_EQ(service.calls()[0].text, "PcdLib: Not Found\r\n");
  EXPECT_EQ(service.calls()[1].text, "token 42 of PcdLib\r\n");
}

// What a board file's `rtc` is for: a boot of this driver announces no module entry, so it never
// reads the clock and leaves the entry time as it was; a module-entry message records the clock.
TEST(TraceFrontEndOnABoardFile, AModuleEntryRecordsTheBoardFilesClock) {
  const auto rtc = tool::Json::parse(R"({"rtc": {"month": 12, "day": 31, "hours": 23, "minutes": 59}})");
  sim::Board board(tool::BuildBoardConfig(tool::ParseBoardJson(rtc, "rtc.json"), "."));
  const auto decoded = [&] { return tool::FormatTraceArea(tool::DecodeTraceArea(board.cmos().extended())); };

  board.Boot();
  EXPECT_NE(decoded().find("entered 00-00 00:00"), std::string::npos) << decoded();

  const std::string entry = "Dxe.ENTRY([" + std::string(kGuidText) + "])";
  EXPECT_TRUE(IMAGE_SYMBOL(board.image(), TraceMessage)(kTraceLevel, entry.c_str()));
  EXPECT_NE(decoded().find("entered 12-31 23:59"), std::string::npos) << decoded();
}

}  // namespace
}  // namespace lvdsdxe
