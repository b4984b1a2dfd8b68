/*
 * Serves each port access from two byte arrays, one per bank. An index write selects a register
 * and marks it fresh; the data access that follows reaches that byte through Cell, then Log
 * records it and clears the mark. The index stays put afterwards, so repeated data accesses hit
 * the same byte.
 */
#include "sim/cmos/CmosRtc.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace lvdsdxe::sim {

namespace {

constexpr uint16_t kStandardIndexPort = 0x70;
constexpr uint16_t kStandardDataPort = 0x71;
constexpr uint16_t kExtendedIndexPort = 0x72;
// Bit 7 of the standard bank's index port masks NMIs; it selects no register.
constexpr uint8_t kNmiMask = 0x80;
constexpr uint8_t kStatusB24HourBcd = 0x02;  // 24-hour clock, BCD data mode
constexpr uint8_t kStatusDValidRam = 0x80;

void CheckRange(const char* field, int value, int low, int high) {
  if (value < low || value > high) {
    throw std::invalid_argument(fmt::format("RTC {} {} is outside {}-{}", field, value, low, high));
  }
}

// Tens go in the high nibble and units in the low one, so 59 becomes 0x59; this holds for 0-99,
// which SetClock's checks ensure.
uint8_t ToBcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

}  // namespace

CmosRtc::CmosRtc(Machine& machine, const RtcTime& time) : machine_(machine) {
  standard_[kStatusB] = kStatusB24HourBcd;
  standard_[kStatusD] = kStatusDValidRam;
  // Throws on a bad time before the ports are mapped, so a failed construction leaves no mapping
  // behind.
  SetClock(time);
  machine.MapPorts(kFirstPort, kLastPort, *this);
}

void CmosRtc::SetClock(const RtcTime& time) {
  // All checks precede the first store, so a rejected time leaves the clock unchanged.
  CheckRange("year", time.year, 2000, 2099);
  CheckRange("month", time.month, 1, 12);
  CheckRange("day", time.day, 1, 31);
  CheckRange("hours", time.hours, 0, 23);
  CheckRange("minutes", time.minutes, 0, 59);
  CheckRange("seconds", time.seconds, 0, 59);
  standard_[kSeconds] = ToBcd(time.seconds);
  standard_[kMinutes] = ToBcd(time.minutes);
  standard_[kHours] = ToBcd(time.hours);
  standard_[kDayOfMonth] = ToBcd(time.day);
  standard_[kMonth] = ToBcd(time.month);
  standard_[kYear] = ToBcd(time.year % 100);
}

uint8_t& CmosRtc::Cell(CmosBank bank) {
  // Needs no bounds check: Out masks the standard index to 0-127, and an extended index byte spans
  // exactly 256 cells.
  return bank == CmosBank::kStandard ? standard_[standard_port_.index] : extended_[extended_port_.index];
}

void CmosRtc::Log(CmosBank bank, uint8_t value, bool write) {
  Bank& port = bank == CmosBank::kStandard ? standard_port_ : extended_port_;
  if (keep_log_) log_.push_back({machine_.now_ns(), bank, port.index, value, write, port.index_written});
  // Cleared even while logging is off, so the first entry after it resumes still tells whether the
  // index was rewritten.
  port.index_written = false;
}

uint8_t CmosRtc::In(uint16_t port) {
  switch (port) {
    case kStandardIndexPort:
      return standard_port_.index;
    case kExtendedIndexPort:
      return extended_port_.index;
    default: {
      const CmosBank bank = port == kStandardDataPort ? CmosBank::kStandard : CmosBank::kExtended;
      const uint8_t value = Cell(bank);
      Log(bank, value, false);
      return value;
    }
  }
}

void CmosRtc::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kStandardIndexPort:
      standard_port_ = {static_cast<uint8_t>(value & ~kNmiMask), true};
      return;
    case kExtendedIndexPort:
      extended_port_ = {value, true};
      return;
    default: {
      const CmosBank bank = port == kStandardDataPort ? CmosBank::kStandard : CmosBank::kExtended;
      Cell(bank) = value;
      Log(bank, value, true);
      return;
    }
  }
}

std::vector<uint8_t> CmosRtc::ExportImage() const {
  std::vector<uint8_t> image(standard_.begin(), standard_.end());
  image.insert(image.end(), extended_.begin(), extended_.end());
  return image;
}

void CmosRtc::ImportImage(std::span<const uint8_t> image) {
  if (image.size() != kImageSize) {
    throw std::invalid_argument(
        fmt::format("CMOS image has {} bytes; it must have {} (standard then extended bank)", image.size(), kImageSize));
  }
  // The image replaces the clock and status registers too, so a SetClock meant to last must follow
  // the import.
  std::copy_n(image.begin(), kStandardSize, standard_.begin());
  std::copy_n(image.begin() + kStandardSize, kExtendedSize, extended_.begin());
}

}  // namespace lvdsdxe::sim
