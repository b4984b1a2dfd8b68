// A machine fault: what a real processor exception would be on the board (an MSR or port the
// board does not have, an unclaimed access in strict mode). It ends the boot with its diagnostic.
#pragma once

#include <stdexcept>

namespace lvdsdxe::sim {

class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lvdsdxe::sim
