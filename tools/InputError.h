// The errors a command stops with, and its exit codes.
#pragma once

#include <stdexcept>
#include <string>

namespace lvdsdxe::tool {

// Bad usage or a bad file: the command stops before it changes anything and exits with 2.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

// The tool could not read or write a file it had accepted: exit code 3.
class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& message) : std::runtime_error(message) {}
};

// A flash operation that the part or the firmware did not carry out: exit code 1. The message
// says why, with what the part showed (its status register and protected range, the wait that
// ran out, the first differing byte).
class FlashOperationError : public std::runtime_error {
 public:
  explicit FlashOperationError(const std::string& message) : std::runtime_error(message) {}
};

// 0 success, 1 the firmware or a flash operation failed, 2 bad usage or bad input, 3 an
// input/output error of the tool itself.
enum ExitCode : int { kExitSuccess = 0, kExitFirmwareError = 1, kExitBadInput = 2, kExitIoError = 3 };

}  // namespace lvdsdxe::tool
