/*
 * Collects characters in Buffer_ through chained calls until Emit sends them in one piece and
 * empties the line for reuse.
 */
#include "efi/harness/Console.h"

ConsoleLine& ConsoleLine::Text(const char* Ascii) {
  while (*Ascii != '\0') {
    Put(static_cast<CHAR16>(*Ascii++));
  }
  return *this;
}

ConsoleLine& ConsoleLine::Hex(UINT64 Value) {
  Text("0x");
  int Shift = 60;
  // Skips leading zero digits but stops at the last one, so 0 prints as 0x0 and 0x1F4 as 0x1F4.
  while (Shift > 0 && ((Value >> Shift) & 0xF) == 0) {
    Shift -= 4;
  }
  for (; Shift >= 0; Shift -= 4) {
    Put(static_cast<CHAR16>("0123456789ABCDEF"[(Value >> Shift) & 0xF]));
  }
  return *this;
}

VOID ConsoleLine::Emit() {
  Buffer_[Length_] = u'\r';
  Buffer_[Length_ + 1] = u'\n';
  Buffer_[Length_ + 2] = u'\0';
  Output_->OutputString(Output_, Buffer_);
  Length_ = 0;
}

VOID ConsoleLine::Put(CHAR16 Character) {
  if (Length_ < kCapacity) {
    Buffer_[Length_++] = Character;
  }
}
