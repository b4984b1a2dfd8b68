// Bad usage or a bad file: the command stops before it changes anything and exits with 2.
#pragma once

#include <stdexcept>
#include <string>

namespace lvdsdxe::tool {

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

// What a command reports as its outcome: 0 success, 1 the firmware reported an error status.
enum ExitCode : int { kExitSuccess = 0, kExitFirmwareError = 1, kExitBadInput = 2 };

}  // namespace lvdsdxe::tool
