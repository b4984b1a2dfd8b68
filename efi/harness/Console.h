// One line of text at a time on the firmware's console: fixed texts and hexadecimal numbers,
// built in a bounded buffer and written with a line break.
#pragma once

#include "efi/harness/HarnessUefi.h"

class ConsoleLine {
 public:
  explicit ConsoleLine(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Output) : Output_(Output) {}
  ConsoleLine& Text(const char* Ascii);
  ConsoleLine& Hex(UINT64 Value);
  // Writes the line (cut at the buffer's end) and starts an empty one.
  VOID Emit();

 private:
  VOID Put(CHAR16 Character);

  static constexpr UINTN kCapacity = 160;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Output_;
  CHAR16 Buffer_[kCapacity + 3] = {};  // room for CR, LF and the terminator
  UINTN Length_ = 0;
};
