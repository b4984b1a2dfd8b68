// A bare board with the CMOS and RTC device on its ports 0x70-0x73.
#pragma once

#include "sim/cmos/CmosRtc.h"
#include "tests/support/BareBoard.h"

namespace lvdsdxe::test {

struct CmosBoard {
  explicit CmosBoard(const sim::RtcTime& time = {}) : cmos(board.machine, time) {}
  BareBoard board;
  sim::CmosRtc cmos;
  sim::FirmwareImage& image() { return board.image; }
};

}  // namespace lvdsdxe::test
