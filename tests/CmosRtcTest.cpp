/*
 * Drives the simulated CMOS clock through port I/O and checks its registers, its access log and
 * its exported image. Ports 0x70 and 0x71 are the index and data ports of the standard bank, 0x72
 * and 0x73 those of the extended bank.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/cmos/CmosRtc.h"

namespace lvdsdxe {
namespace {

using sim::CmosBank;
using sim::CmosRtc;

TEST(CmosRtc, ShowsTheConfiguredClockInBcd) {
  sim::Machine machine;
  CmosRtc cmos(machine, {2023, 12, 31, 23, 59, 7});
  // BCD holds one decimal digit per nibble, so 59 minutes reads as 0x59; the year register shows
  // only the last two digits of 2023.
  const std::pair<uint8_t, uint8_t> registers[] = {
      {CmosRtc::kSeconds, 0x07}, {CmosRtc::kMinutes, 0x59}, {CmosRtc::kHours, 0x23},
      {CmosRtc::kDayOfMonth, 0x31}, {CmosRtc::kMonth, 0x12}, {CmosRtc::kYear, 0x23},
  };
  for (const auto& [index, bcd] : registers) {
    machine.IoWrite8(0x70, index | 0x80);  // the NMI mask bit selects no register
    EXPECT_EQ(machine.IoRead8(0x71), bcd) << int(index);
  }
  EXPECT_THROW(cmos.SetClock({2023, 13, 1, 0, 0, 0}), std::invalid_argument);
}

TEST(CmosRtc, LogsEveryDataAccessInOrderWithBankIndexAndTime) {
  sim::Machine machine;
  CmosRtc cmos(machine);
  machine.IoWrite8(0x72, 0x98);
  machine.IoWrite8(0x73, 0x5A);
  // Taken before any further port access, because the first log entry must carry exactly this
  // time.
  const uint64_t write_time = machine.now_ns();
  machine.IoWrite8(0x72, 0x98);
  EXPECT_EQ(machine.IoRead8(0x73), 0x5A);
  EXPECT_EQ(machine.IoRead8(0x73), 0x5A);  // no fresh index write before this one
  machine.IoWrite8(0x70, 0x08);
  machine.IoRead8(0x71);
  EXPECT_EQ(cmos.extended()[0x98], 0x5A);
  // One write and three reads of the data ports make four entries; the index writes add none.
  ASSERT_EQ(cmos.log().size(), 4u);
  EXPECT_EQ(cmos.log()[0], (sim::CmosAccess{write_time, CmosBank::kExtended, 0x98, 0x5A, true, true}));
  EXPECT_FALSE(cmos.log()[1].write);
  EXPECT_GT(cmos.log()[1].time_ns, write_time);
  EXPECT_FALSE(cmos.log()[2].after_index_write);
  EXPECT_EQ(cmos.log()[3].bank, CmosBank::kStandard);
  EXPECT_EQ(cmos.log()[3].index, 0x08);
  EXPECT_EQ(cmos.log()[3].value, 0x01);
}

TEST(CmosRtc, AnImageCarriesBothBanksToTheNextBoot) {
  std::vector<uint8_t> image;
  {
    sim::Machine machine;
    CmosRtc cmos(machine, {2030, 6, 15, 8, 30, 0});
    cmos.extended()[0xC0] = 'L';
    cmos.extended()[0xFF] = 0x77;
    image = cmos.ExportImage();
  }
  ASSERT_EQ(image.size(), CmosRtc::kImageSize);
  EXPECT_EQ(image[CmosRtc::kMonth], 0x06);
  // The standard bank comes first in the image, so extended offsets start at kStandardSize.
  EXPECT_EQ(image[CmosRtc::kStandardSize + 0xC0], 'L');

  sim::Machine machine;
  CmosRtc next(machine);
  next.ImportImage(image);
  EXPECT_EQ(next.extended()[0xFF], 0x77);
  // The year 2030 came with the image and replaced the clock this instance started with.
  EXPECT_EQ(next.standard()[CmosRtc::kYear], 0x30);
  EXPECT_EQ(next.ExportImage(), image);

  image.pop_back();
  EXPECT_THROW(next.ImportImage(image), std::invalid_argument);
  EXPECT_EQ(next.extended()[0xFF], 0x77);  // a rejected image changes nothing
}

}  // namespace
}  // namespace lvdsdxe
