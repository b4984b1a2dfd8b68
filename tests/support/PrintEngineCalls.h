// Calls of a loaded image's print engine from host code, with the results as host strings.
#pragma once

#include <cstdint>
#include <string>

#include "debug/PrintEngine.h"
#include "sim/FirmwareImage.h"

namespace lvdsdxe::test {

class PrintEngineCalls {
 public:
  explicit PrintEngineCalls(const sim::FirmwareImage& image)
      : format_text_(IMAGE_SYMBOL(image, FormatText)), format_text_list_(IMAGE_SYMBOL(image, FormatTextList)) {}

  auto format_text() const { return format_text_; }
  auto format_text_list() const { return format_text_list_; }

  // 8-bit format into an 8-bit buffer of Size 255, flags 0; the text written before the NUL.
  // Every argument is passed as a full 64-bit slot.
  template <class... Args>
  std::string Text(const char* format, Args... args) const {
    char buffer[255];
    const UINTN count = format_text_(buffer, sizeof buffer, 0, format, static_cast<uint64_t>(args)...);
    return std::string(buffer, count);
  }

 private:
  decltype(&FormatText) format_text_;
  decltype(&FormatTextList) format_text_list_;
};

// A pointer as the 64-bit argument slot that carries it.
inline uint64_t Slot(const void* pointer) { return reinterpret_cast<uint64_t>(pointer); }

}  // namespace lvdsdxe::test
