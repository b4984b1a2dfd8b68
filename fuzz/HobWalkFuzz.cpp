// The driver's HOB walk on any HOB list bytes, through a whole boot on the simulated board: the
// setup bytes come from the first LVDS setup HOB that the walk reaches (StoreModel.h), else
// from the default, and the boot ends cleanly with the main store exactly patched.
//
// Input: the HOB list itself, as the configuration table publishes it.
#include "tests/support/BootHarness.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/StoreModel.h"

namespace {
lvdsdxe::test::BootHarness* gBench = nullptr;
}

using namespace lvdsdxe;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gBench = new test::BootHarness();
  // Each boot installs the input's list; the board's own would only be built to be replaced.
  gBench->board().config().hob.published = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> list(data, size);
  gBench->BootAndCheck(gBench->default_main(), gBench->default_backup(), test::LvdsSetupInRawHobList(list),
                       [list](sim::Board& board) { board.uefi().InstallHobList(list); });
  return 0;
}
