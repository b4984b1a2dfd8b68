// The errors a command stops with, and its exit codes.
#pragma once

#include <stdexcept>
#include <string>

namespace lvdsdxe::tool {

// The message with every control character shown as \xNN, so that names and values a file
// brings into an error keep it on one line.
inline std::string OneLine(const std::string& message) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else {
      line += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return line;
}

// Bad usage or a bad file: the command stops before it changes anything and exits with 2.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(OneLine(message)) {}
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
