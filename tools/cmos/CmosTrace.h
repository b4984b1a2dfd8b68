// The CMOS trace area decoded from a dump of the extended CMOS bank: the two control bytes, the
// current record and each filled history slot, in human and JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lvdsdxe::tool {

inline constexpr size_t kExtendedBankSize = 256;

struct TraceEntryTime {
  unsigned month;
  unsigned day;
  unsigned hours;
  unsigned minutes;
  std::string Text() const;  // "MM-DD hh:mm"
  // The fields no RTC reading could give, e.g. "month 212"; none for a cleared time (all zero).
  std::vector<std::string> Impossible() const;
};

struct DecodedTraceRecord {
  unsigned slot;  // 0 current, 1 to 3 history
  std::array<uint8_t, 4> guid_prefix;
  uint8_t guid_checksum;
  uint8_t aux_byte;
  TraceEntryTime entry_time;
  std::string file_name;  // up to the first zero byte; bytes outside printable ASCII as \xNN
  uint16_t line;
};

struct DecodedTraceArea {
  bool absent;  // every byte reads 0xFF, as a bank that is not there does
  uint8_t trace_enable;
  uint8_t history_count;  // as stored; 3 or more counts as 3
  DecodedTraceRecord current;
  std::vector<DecodedTraceRecord> history;  // the filled slots, slot 1 first
  // Each value the driver could not have written, named with its field: "TraceEnable 167
  // (the driver writes 0 or 1)", "slot 0 entry time: minute 63".
  std::vector<std::string> impossible;
};

DecodedTraceArea DecodeTraceArea(std::span<const uint8_t, kExtendedBankSize> extended);

nlohmann::ordered_json TraceAreaJson(const DecodedTraceArea& area);
std::string FormatTraceArea(const DecodedTraceArea& area);

}  // namespace lvdsdxe::tool
