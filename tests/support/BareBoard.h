// A machine with nothing but its processor, and a fresh firmware image attached to it.
#pragma once

#include "sim/FirmwareImage.h"
#include "sim/Machine.h"

namespace lvdsdxe::test {

struct BareBoard {
  explicit BareBoard(sim::CpuConfig cpu = {}) : machine(cpu), image(machine) {}
  sim::Machine machine;
  sim::FirmwareImage image;
};

}  // namespace lvdsdxe::test
