/*
 * Feeds hand-built 256-byte CMOS banks to DecodeTraceArea and checks the decoded records, their
 * JSON and their printed form. KnownDump is the common starting bank: the tests decode it as it is
 * or overwrite a few bytes first, so changing one of its bytes shifts what several tests expect.
 * Slot 0 comes out as the current record and slots 1 to 3 as the history, cut to the HistoryCount
 * byte.
 */
#include <gtest/gtest.h>

#include <array>

#include "tools/cmos/CmosTrace.h"

namespace lvdsdxe {
namespace {

using tool::DecodeTraceArea;

// A known dump: the area initialised with all three history slots filled (HistoryCount 5 counts
// as 3), records laid out by the index map, one with a 15-character file name and no NUL.
std::array<uint8_t, 256> KnownDump() {
  // The bank starts as zeros, and the checks lean on it: slot 1 is never filled in, and zero bytes
  // end the short names. By the offsets used here a slot's record starts at 0xA0 + 8 * slot, its
  // name at 0xC0 + 16 * slot and its line at 0x90 + 2 * slot, so slot 2 has 0xB0, 0xE0 and 0x94.
  std::array<uint8_t, 256> bank{};
  bank[0x98] = 1;
  bank[0x99] = 5;
  // Slot 0: GUID BAC0EB0C..., checksum 0x5E, entered 12-31 23:59, LVDSDxe line 151.
  const uint8_t slot0[] = {0xBA, 0xC0, 0xEB, 0x0C, 0x5E, 12, (31 << 3) | (23 >> 2), ((23 & 3) << 6) | 59};
  // The last three bytes of slot0 are the time, 0x0C 0xFD 0xFB: the hour's upper three bits share
  // a byte with the day, its lower two with the minute. Reading back, 0xFD >> 3 is 31, (0xFD & 7)
  // << 2 | 0xFB >> 6 is 23, and 0xFB & 63 is 59.
  std::copy(std::begin(slot0), std::end(slot0), bank.begin() + 0xA0);
  const char name0[] = "LVDSDxe";
  std::copy(name0, name0 + 7, bank.begin() + 0xC0);
  bank[0xCF] = 0x77;  // AuxByte of slot 0
  bank[0x90] = 0x00;
  bank[0x91] = 151;
  // Slot 2: 01-01 00:00, "SpiFchCommandLi" (15 bytes), line 733 high byte first.
  bank[0xB0] = 0x12;
  bank[0xB5] = 1;
  bank[0xB6] = 1 << 3;
  const char name2[] = "SpiFchCommandLi";
  std::copy(name2, name2 + 15, bank.begin() + 0xE0);
  bank[0x94] = 0x02;
  bank[0x95] = 0xDD;
  // Slot 3: a file name with control characters, shown escaped; '~' is the last one shown as is.
  bank[0xF0] = 'A';
  bank[0xF1] = 0x1B;
  bank[0xF2] = '~';
  bank[0xF3] = 0x7F;
  return bank;
}

TEST(ToolCmosTrace, DecodesControlBytesCurrentRecordAndFilledHistory) {
  const auto area = DecodeTraceArea(KnownDump());
  EXPECT_EQ(area.trace_enable, 1);
  EXPECT_EQ(area.history_count, 5);
  // The count byte is reported as stored, 5, while only the three slots that exist are decoded.
  ASSERT_EQ(area.history.size(), 3u);

  const auto& current = area.current;
  EXPECT_EQ(current.guid_prefix, (std::array<uint8_t, 4>{0xBA, 0xC0, 0xEB, 0x0C}));
  EXPECT_EQ(current.guid_checksum, 0x5E);
  EXPECT_EQ(current.aux_byte, 0x77);
  EXPECT_EQ(current.entry_time.Text(), "12-31 23:59");
  EXPECT_EQ(current.file_name, "LVDSDxe");
  EXPECT_EQ(current.line, 151);

  EXPECT_EQ(area.history[0].slot, 1u);
  EXPECT_EQ(area.history[1].guid_prefix[0], 0x12);
  EXPECT_EQ(area.history[1].entry_time.Text(), "01-01 00:00");
  EXPECT_EQ(area.history[1].file_name, "SpiFchCommandLi");
  EXPECT_EQ(area.history[1].line, 733);
  EXPECT_EQ(area.history[2].file_name, "A\\x1B~\\x7F");
}

TEST(ToolCmosTrace, ShowsOnlyTheFilledHistorySlots) {
  auto bank = KnownDump();
  for (uint8_t count : {0, 1, 2}) {
    bank[0x99] = count;
    EXPECT_EQ(DecodeTraceArea(bank).history.size(), count);
  }
  bank[0x98] = 0;
  bank[0x99] = 0;
  const auto json = tool::TraceAreaJson(DecodeTraceArea(bank));
  EXPECT_FALSE(json["initialised"].get<bool>());
  EXPECT_TRUE(json["history"].empty());
  EXPECT_EQ(json["current"]["file_name"], "LVDSDxe");  // module-entry and location bytes stay readable
}

TEST(ToolCmosTrace, JsonCarriesEveryFieldOfARecord) {
  const auto json = tool::TraceAreaJson(DecodeTraceArea(KnownDump()));
  const auto& current = json["current"];
  EXPECT_EQ(current["guid_prefix"], "BAC0EB0C");
  EXPECT_EQ(current["guid_checksum"], 0x5E);
  EXPECT_EQ(current["entry_time"]["text"], "12-31 23:59");
  EXPECT_EQ(current["entry_time"]["day"], 31);
  EXPECT_EQ(current["line"], 151);
  EXPECT_EQ(json["history"][1]["line"], 733);
  EXPECT_EQ(json["history_count"], 5);
}

TEST(ToolCmosTrace, MarksEveryValueTheDriverCouldNotHaveWritten) {
  // Slots 1 and 3 hold an all-zero entry time here, yet only HistoryCount is listed: a time of
  // zeros is not reported.
  EXPECT_TRUE(DecodeTraceArea(KnownDump()).impossible == std::vector<std::string>{
                  "HistoryCount 5 (the driver writes 0 to 3; read as 3)"});

  auto bank = KnownDump();
  bank[0x98] = 167;
  bank[0x99] = 200;
  // The month has a whole byte, day and hour five bits each and the minute six, so a minute of 63
  // and an hour of 24 can be stored; of the days only 0 is out of range.
  bank[0xA5] = 212;                               // slot 0: month 212, day 12, 14:63
  bank[0xA6] = (12 << 3) | (14 >> 2);
  bank[0xA7] = ((14 & 3) << 6) | 63;
  bank[0xB6] = (0 << 3) | (24 >> 2);              // slot 2: day 0, hour 24
  bank[0xB7] = (24 & 3) << 6;
  const auto area = DecodeTraceArea(bank);
  EXPECT_EQ(area.impossible, (std::vector<std::string>{"TraceEnable 167 (the driver writes 0 or 1)",
                                                       "HistoryCount 200 (the driver writes 0 to 3; read as 3)",
                                                       "slot 0 entry time: month 212, minute 63",
                                                       "slot 2 entry time: day 0, hour 24"}));
  const std::string text = tool::FormatTraceArea(area);
  for (const char* mark : {"TraceEnable 167 (impossible", "HistoryCount 200 (impossible",
                           "entered 212-12 14:63 (impossible: month 212, minute 63)",
                           "entered 01-00 24:00 (impossible: day 0, hour 24)"}) {
    EXPECT_NE(text.find(mark), std::string::npos) << mark << "\n" << text;
  }
  EXPECT_EQ(tool::TraceAreaJson(area)["impossible"].size(), 4u);

  // The values at the edges of what the driver writes are not marked.
  auto edges = KnownDump();
  edges[0x99] = 3;
  edges[0xA5] = 12;                              // slot 0: 12-31 23:59, slot 2: 01-01 00:00
  edges[0xA6] = (31 << 3) | (23 >> 2);
  edges[0xA7] = ((23 & 3) << 6) | 59;
  // front() is reached only when the check fails, since the macro evaluates the streamed message
  // on failure alone; on an empty list it would be undefined.
  EXPECT_TRUE(DecodeTraceArea(edges).impossible.empty()) << DecodeTraceArea(edges).impossible.front();

  std::array<uint8_t, 256> absent;
  absent.fill(0xFF);
  const auto none = DecodeTraceArea(absent);
  EXPECT_TRUE(none.absent);
  EXPECT_TRUE(tool::TraceAreaJson(none)["absent_bank"].get<bool>());
  EXPECT_TRUE(tool::FormatTraceArea(none).starts_with("every byte reads 0xFF, as an absent bank does"));
  EXPECT_FALSE(DecodeTraceArea(KnownDump()).absent);
}

}  // namespace
}  // namespace lvdsdxe
