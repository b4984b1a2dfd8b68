// The CMOS and RTC device on ports 0x70-0x73: the standard bank (128 bytes, index on 0x70,
// data on 0x71) with a BCD clock, and the extended bank (256 bytes, index on 0x72, data on
// 0x73). Every data access is logged in order with the machine's virtual time.
//
// Image layout (ExportImage / ImportImage, kept as cmos.bin between boots): 384 bytes, the
// standard bank's 128 bytes (index 0 first) followed by the extended bank's 256 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Machine.h"

namespace lvdsdxe::sim {

// The wall-clock time the RTC shows; it stands still during a boot.
struct RtcTime {
  int year = 2024;  // 2000-2099
  int month = 1;
  int day = 1;
  int hours = 0;  // 24-hour clock
  int minutes = 0;
  int seconds = 0;
};

enum class CmosBank : uint8_t { kStandard, kExtended };

struct CmosAccess {
  uint64_t time_ns;
  CmosBank bank;
  uint8_t index;
  uint8_t value;
  bool write;
  // False when the index was not written again since the bank's previous data access.
  bool after_index_write;

  bool operator==(const CmosAccess&) const = default;
};

class CmosRtc final : public PortDevice {
 public:
  static constexpr uint16_t kFirstPort = 0x70;
  static constexpr uint16_t kLastPort = 0x73;
  static constexpr size_t kStandardSize = 128;
  static constexpr size_t kExtendedSize = 256;
  static constexpr size_t kImageSize = kStandardSize + kExtendedSize;

  // Clock registers of the standard bank (BCD), and the status registers.
  static constexpr uint8_t kSeconds = 0x00;
  static constexpr uint8_t kMinutes = 0x02;
  static constexpr uint8_t kHours = 0x04;
  static constexpr uint8_t kDayOfMonth = 0x07;
  static constexpr uint8_t kMonth = 0x08;
  static constexpr uint8_t kYear = 0x09;
  static constexpr uint8_t kStatusB = 0x0B;
  static constexpr uint8_t kStatusD = 0x0D;

  // Maps itself on the machine's ports 0x70-0x73; the machine must outlive no device access.
  explicit CmosRtc(Machine& machine, const RtcTime& time = {});

  void SetClock(const RtcTime& time);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // Direct views for set-up and inspection; these accesses are not logged.
  std::array<uint8_t, kStandardSize>& standard() { return standard_; }
  std::array<uint8_t, kExtendedSize>& extended() { return extended_; }

  const std::vector<CmosAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Whether port accesses are logged (the default).
  void KeepLog(bool keep) { keep_log_ = keep; }

  std::vector<uint8_t> ExportImage() const;
  // Throws std::invalid_argument when the image is not kImageSize bytes.
  void ImportImage(std::span<const uint8_t> image);

 private:
  struct Bank {
    uint8_t index = 0;
    bool index_written = false;
  };
  uint8_t& Cell(CmosBank bank);
  void Log(CmosBank bank, uint8_t value, bool write);

  const Machine& machine_;
  std::array<uint8_t, kStandardSize> standard_{};
  std::array<uint8_t, kExtendedSize> extended_{};
  Bank standard_port_;
  Bank extended_port_;
  std::vector<CmosAccess> log_;
  bool keep_log_ = true;
};

}  // namespace lvdsdxe::sim
