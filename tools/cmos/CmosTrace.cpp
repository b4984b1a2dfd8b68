/*
 * Decodes the extended CMOS bank into a DecodedTraceArea and renders that as JSON or text.
 * DecodeTraceArea reads the control bytes and passes each filled slot to DecodeSlot, with all
 * positions taken from the trace area map. Decoding rejects nothing: odd values are kept as stored
 * and also listed in `impossible`. Both output forms work from the decoded struct alone and never
 * go back to the bytes.
 */
#include "tools/cmos/CmosTrace.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "sim/cmos/TraceAreaMap.h"

namespace lvdsdxe::tool {
namespace {

using namespace sim::trace_area;

// Index turns a slot and a column into a position in the bank, so the layout is known only to the
// map. Slot 0 is the current record; the caller keeps the number at kHistorySlots or below.
DecodedTraceRecord DecodeSlot(std::span<const uint8_t, kExtendedBankSize> bank, unsigned slot) {
  const auto column = [&](size_t c) { return bank[Index(slot, c)]; };
  DecodedTraceRecord record{};
  record.slot = slot;
  for (size_t i = 0; i < kGuidPrefixLength; ++i) record.guid_prefix[i] = column(kGuidPrefixColumn + i);
  record.guid_checksum = column(kGuidChecksumColumn);
  record.aux_byte = column(kAuxByteColumn);

  // Month in the first byte; day (5 bits), hours (5 bits), minutes (6 bits) in the other two.
  const uint8_t t1 = column(kEntryTimeColumn + 1);
  const uint8_t t2 = column(kEntryTimeColumn + 2);
  // The hours straddle the two bytes: three high bits from t1, two low bits from t2. With t1 0x7B
  // and t2 0xA5, the day is 15, the hours are 3 << 2 | 2 = 14 and the minutes 0x25 = 37.
  record.entry_time = {column(kEntryTimeColumn), static_cast<unsigned>(t1 >> 3),
                       static_cast<unsigned>((t1 & 7) << 2 | t2 >> 6), static_cast<unsigned>(t2 & 0x3F)};

  for (size_t i = 0; i < kFileNameLength; ++i) {
    const uint8_t c = column(kFileNameColumn + i);
    if (c == 0) break;
    // The backslash is escaped too, as \x5C, so a backslash in the decoded name can only begin an
    // escape. A name that fills the whole field has no zero byte and ends with the loop.
    record.file_name += (c >= 0x20 && c < 0x7F && c != '\\') ? std::string(1, static_cast<char>(c))
                                                              : fmt::format("\\x{:02X}", c);
  }
  record.line = static_cast<uint16_t>(column(kLineHighColumn) << 8 | column(kLineLowColumn));
  return record;
}

std::string GuidPrefixText(const DecodedTraceRecord& record) {
  return fmt::format("{:02X}{:02X}{:02X}{:02X}", record.guid_prefix[0], record.guid_prefix[1],
                     record.guid_prefix[2], record.guid_prefix[3]);
}

nlohmann::ordered_json RecordJson(const DecodedTraceRecord& record) {
  const TraceEntryTime& t = record.entry_time;
  return {{"slot", record.slot},
          {"guid_prefix", GuidPrefixText(record)},
          {"guid_checksum", record.guid_checksum},
          {"aux_byte", record.aux_byte},
          {"entry_time", {{"month", t.month}, {"day", t.day}, {"hours", t.hours}, {"minutes", t.minutes},
                          {"text", t.Text()}}},
          {"file_name", record.file_name},
          {"line", record.line}};
}

// The text form of a record leaves out aux_byte, which only the JSON shows.
std::string RecordLine(const DecodedTraceRecord& record) {
  std::string entered = record.entry_time.Text();
  const auto impossible = record.entry_time.Impossible();
  if (!impossible.empty()) entered += fmt::format(" (impossible: {})", fmt::join(impossible, ", "));
  return fmt::format("GUID {}-... checksum 0x{:02X}  entered {}  last trace point {}:{}", GuidPrefixText(record),
                     record.guid_checksum, entered, record.file_name.empty() ? "(none)" : record.file_name,
                     record.line);
}

}  // namespace

// Two digits is a minimum width, so an impossible value such as month 212 is printed in full.
std::string TraceEntryTime::Text() const {
  return fmt::format("{:02}-{:02} {:02}:{:02}", month, day, hours, minutes);
}

// The packing limits what can go wrong in a decoded record: hours have 5 bits and can reach 31,
// minutes have 6 and can reach 63, a day can only be wrong as 0, and the month is a whole byte.
std::vector<std::string> TraceEntryTime::Impossible() const {
  if (month == 0 && day == 0 && hours == 0 && minutes == 0) return {};  // a cleared record
  std::vector<std::string> found;
  if (month < 1 || month > 12) found.push_back(fmt::format("month {}", month));
  if (day < 1 || day > 31) found.push_back(fmt::format("day {}", day));
  if (hours > 23) found.push_back(fmt::format("hour {}", hours));
  if (minutes > 59) found.push_back(fmt::format("minute {}", minutes));
  return found;
}

DecodedTraceArea DecodeTraceArea(std::span<const uint8_t, kExtendedBankSize> extended) {
  DecodedTraceArea area{};
  // An absent bank is only flagged, and decoding goes on: the count then reads 255 and every
  // history slot is decoded from 0xFF bytes.
  area.absent = std::all_of(extended.begin(), extended.end(), [](uint8_t b) { return b == 0xFF; });
  area.trace_enable = extended[kTraceEnableIndex];
  area.history_count = extended[kHistoryCountIndex];
  area.current = DecodeSlot(extended, 0);
  // Limits the slots read to those the area has, whatever the stored count says; a count of 7 is
  // read like kHistorySlots.
  const unsigned filled = std::min<unsigned>(area.history_count, kHistorySlots);
  for (unsigned slot = 1; slot <= filled; ++slot) area.history.push_back(DecodeSlot(extended, slot));

  if (area.trace_enable > 1) {
    area.impossible.push_back(fmt::format("TraceEnable {} (the driver writes 0 or 1)", area.trace_enable));
  }
  if (area.history_count > kHistorySlots) {
    area.impossible.push_back(fmt::format("HistoryCount {} (the driver writes 0 to 3; read as 3)", area.history_count));
  }
  // Adds one entry per record, with its bad fields joined, such as "slot 2 entry time: hour 27,
  // minute 61". Slots beyond the count are not decoded and so not checked.
  const auto check_time = [&](const DecodedTraceRecord& record) {
    const auto fields = record.entry_time.Impossible();
    if (!fields.empty()) area.impossible.push_back(fmt::format("slot {} entry time: {}", record.slot, fmt::join(fields, ", ")));
  };
  check_time(area.current);
  for (const auto& record : area.history) check_time(record);
  return area;
}

// "initialised" is true for any nonzero TraceEnable, including an impossible one such as 167; the
// "impossible" list is what tells the two apart.
nlohmann::ordered_json TraceAreaJson(const DecodedTraceArea& area) {
  nlohmann::ordered_json history = nlohmann::ordered_json::array();
  for (const auto& record : area.history) history.push_back(RecordJson(record));
  return {{"absent_bank", area.absent},
          {"impossible", area.impossible},
          {"trace_enable", area.trace_enable},
          {"initialised", area.trace_enable != 0},
          {"history_count", area.history_count},
          {"current", RecordJson(area.current)},
          {"history", history}};
}

// Does not print the `impossible` list but words the same findings where they belong: at
// TraceEnable, at HistoryCount and, through RecordLine, at each time. A new check in
// DecodeTraceArea therefore needs its own wording here.
std::string FormatTraceArea(const DecodedTraceArea& area) {
  std::string text;
  if (area.absent) text += "every byte reads 0xFF, as an absent bank does: the driver wrote none of what follows\n";
  const char* enable = area.trace_enable == 0 ? "not initialised: no location records"
                       : area.trace_enable == 1 ? "initialised"
                                                : "impossible: the driver writes 0 or 1";
  text += fmt::format("TraceEnable {} ({}), HistoryCount {}{}\n", area.trace_enable, enable, area.history_count,
                      area.history_count > kHistorySlots ? " (impossible: the driver writes 0 to 3; read as 3)" : "");
  text += fmt::format("  current  {}\n", RecordLine(area.current));
  for (const auto& record : area.history) text += fmt::format("  slot {}   {}\n", record.slot, RecordLine(record));
  if (area.history.empty()) text += "  history  empty\n";
  return text;
}

}  // namespace lvdsdxe::tool
