// The counter matcher (one step per byte: the next key byte advances the count, any other byte
// resets it to 0) finds exactly the first occurrence of the key that does not begin inside a
// partial match. Only the key's first byte is 'L', so an occurrence is hidden exactly when the
// bytes before its 'L' continue a partial match begun by an earlier 'L' (which then breaks it).
// The search therefore looks for occurrences sixteen positions at a time, and asks of each
// found one whether the matcher would be inside a partial match there.
#include "LVDS/LvdsSetupKeySearch.h"

namespace {

constexpr UINT8 kKey[] = {'L', 'V', 'D', 'S', 'S', 'e', 't', 'u', 'p', 'D', 'a', 't', 'a'};
constexpr UINTN kKeyLength = sizeof(kKey);
constexpr UINTN kLastKeyByte = kKeyLength - 1;
constexpr UINTN kNone = ~static_cast<UINTN>(0);
static_assert(kKey[0] == 'L');  // and no other key byte is: the matcher's resets rely on it

typedef UINT8 __attribute__((vector_size(16), aligned(1), may_alias)) UnalignedBytes16;
typedef char __attribute__((vector_size(16))) ByteMask16;
constexpr UINTN kBlock = 16;

bool KeyAt(const UINT8* Buffer, UINTN Start) {
  for (UINTN Index = 0; Index < kKeyLength; ++Index) {
    if (Buffer[Start + Index] != kKey[Index]) return false;
  }
  return true;
}

// The first occurrence of the whole key that starts at or after From, or kNone. Blocks of
// sixteen starts are filtered by their first and last key bytes; the rest go one at a time.
UINTN NextOccurrence(const UINT8* Buffer, UINTN From, UINTN Size) {
  if (Size < kKeyLength) return kNone;
  const UINTN LastStart = Size - kKeyLength;
  UINTN Start = From;
  for (; Start + kBlock - 1 <= LastStart; Start += kBlock) {
    const UnalignedBytes16 First = *reinterpret_cast<const UnalignedBytes16*>(Buffer + Start);
    const UnalignedBytes16 Last = *reinterpret_cast<const UnalignedBytes16*>(Buffer + Start + kLastKeyByte);
    const auto Candidates = (First == kKey[0]) & (Last == kKey[kLastKeyByte]);
    for (UINT32 Mask = __builtin_ia32_pmovmskb128(reinterpret_cast<ByteMask16>(Candidates)); Mask != 0;
         Mask &= Mask - 1) {
      const UINTN Candidate = Start + __builtin_ctz(Mask);
      if (KeyAt(Buffer, Candidate)) return Candidate;
    }
  }
  for (; Start <= LastStart; ++Start) {
    if (KeyAt(Buffer, Start)) return Start;
  }
  return kNone;
}

// The 'L' whose partial match, if the matcher followed one, would still run when it reaches At:
// the last 'L' before At, no further back than a key's length nor than From, with the key's
// bytes from there up to At. kNone when there is no such 'L'.
UINTN PartialMatchStart(const UINT8* Buffer, UINTN From, UINTN At) {
  const UINTN Earliest = At - From < kKeyLength ? From : At - kLastKeyByte;
  for (UINTN Start = At; Start-- > Earliest;) {
    if (Buffer[Start] != kKey[0]) continue;
    for (UINTN Index = Start + 1; Index < At; ++Index) {
      if (Buffer[Index] != kKey[Index - Start]) return kNone;
    }
    return Start;
  }
  return kNone;
}

// Whether the matcher, at the key's start before From, is inside a partial match when it
// reaches the 'L' at At. Each 'L' of the chain of partial-match starts before At began one
// exactly when the 'L' before it in the chain did not; the earliest one began one for sure.
bool InsidePartialMatch(const UINT8* Buffer, UINTN From, UINTN At) {
  bool Inside = false;
  for (UINTN Start = PartialMatchStart(Buffer, From, At); Start != kNone;
       Start = PartialMatchStart(Buffer, From, Start)) {
    Inside = !Inside;
  }
  return Inside;
}

}  // namespace

extern "C" {

UINTN FindLvdsSetupKey(const UINT8* Buffer, UINTN Size) {
  // Before From the matcher is known to be at the key's start.
  for (UINTN From = 0;;) {
    const UINTN Start = NextOccurrence(Buffer, From, Size);
    if (Start == kNone) return Size;
    if (!InsidePartialMatch(Buffer, From, Start)) return Start + kLastKeyByte;
    // The hidden occurrence's 'L' broke a partial match and was consumed.
    From = Start + 1;
  }
}

}  // extern "C"
