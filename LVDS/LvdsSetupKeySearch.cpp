// The counter matcher (one step per byte: the next key byte advances the count, any other byte
// resets it to 0) finds exactly the first occurrence of the key that does not begin inside a
// partial match. Only the key's first byte is 'L', so an occurrence is hidden exactly when the
// bytes before its 'L' continue a partial match begun by an earlier 'L' (which then breaks it).
// The search therefore looks for occurrences sixty-four positions at a time (then sixteen, then
// one), and asks of each found one whether the matcher would be inside a partial match there.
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
constexpr UINTN kWideBlock = 64;

// Sixty-four bytes as four 16-byte vectors (what both compilers turn into single instructions
// on every x86-64). These types are packed: an ABI that keeps vectors aligned would move them.
struct __attribute__((packed, may_alias)) Bytes64 {
  UnalignedBytes16 Block0, Block1, Block2, Block3;
};
static_assert(sizeof(Bytes64) == kWideBlock && alignof(Bytes64) == 1);

// What a step of sixty-four starts reads, seen from its first start and from the key's last byte
// of its first start. Its members are reached without forming a pointer: each pointer formed
// costs the sanitizers a check and the fuzzer's compare tracing a call.
struct __attribute__((packed, may_alias)) LastBytes64 {
  UINT8 Before[kLastKeyByte];
  Bytes64 Bytes;
};
union __attribute__((packed, may_alias)) WideWindow {
  Bytes64 First;
  LastBytes64 Last;
};
static_assert(sizeof(WideWindow) == kWideBlock + kLastKeyByte && alignof(WideWindow) == 1);

UnalignedBytes16 Bytes16At(const UINT8* At) {
  UnalignedBytes16 Bytes;
  __builtin_memcpy(&Bytes, At, sizeof Bytes);
  return Bytes;
}

// Bit i set where lane i of the sixteen is set.
template <class Lanes>
UINT32 LaneBits(Lanes Set) {
  return static_cast<UINT32>(__builtin_ia32_pmovmskb128(reinterpret_cast<ByteMask16>(Set)));
}

// Bit i set where start i of a block has the key's first byte in First and its last in Last.
UINT32 BlockCandidates(UnalignedBytes16 First, UnalignedBytes16 Last) {
  return LaneBits((First == kKey[0]) & (Last == kKey[kLastKeyByte]));
}

// Bit i set where start i of the sixteen (sixty-four) at At has the key's first and last bytes.
UINT32 Candidates16(const UINT8* At) { return BlockCandidates(Bytes16At(At), Bytes16At(At + kLastKeyByte)); }
UINT64 Candidates64(const UINT8* At) {
  const WideWindow* Window = reinterpret_cast<const WideWindow*>(At);
  const Bytes64& First = Window->First;
  const Bytes64& Last = Window->Last.Bytes;
  return static_cast<UINT64>(BlockCandidates(First.Block0, Last.Block0)) |
         static_cast<UINT64>(BlockCandidates(First.Block1, Last.Block1)) << 16 |
         static_cast<UINT64>(BlockCandidates(First.Block2, Last.Block2)) << 32 |
         static_cast<UINT64>(BlockCandidates(First.Block3, Last.Block3)) << 48;
}

// Little-endian 8-byte words of the key: its first eight bytes and its last eight.
constexpr UINT64 KeyWord(UINTN First) {
  UINT64 Word = 0;
  for (UINTN Index = 8; Index-- > 0;) Word = Word << 8 | kKey[First + Index];
  return Word;
}
constexpr UINTN kSecondWord = kKeyLength - 8;
constexpr UINT64 kKeyFirstWord = KeyWord(0);
constexpr UINT64 kKeySecondWord = KeyWord(kSecondWord);

UINT64 WordAt(const UINT8* At) {
  UINT64 Word;
  __builtin_memcpy(&Word, At, sizeof Word);  // no alignment assumed
  return Word;
}

// The whole key at Start, compared as two overlapping words.
bool KeyAt(const UINT8* Buffer, UINTN Start) {
  return WordAt(Buffer + Start) == kKeyFirstWord && WordAt(Buffer + (Start + kSecondWord)) == kKeySecondWord;
}

// The first occurrence of the whole key that starts at or after From, or kNone. Blocks of
// sixty-four, then of sixteen starts are filtered by their first and last key bytes; the rest
// go one at a time.
UINTN NextOccurrence(const UINT8* Buffer, UINTN From, UINTN Size) {
  if (Size < kKeyLength) return kNone;
  const UINTN LastStart = Size - kKeyLength;
  UINTN Start = From;
  for (; Start + kWideBlock - 1 <= LastStart; Start += kWideBlock) {
    for (UINT64 Mask = Candidates64(Buffer + Start); Mask != 0; Mask &= Mask - 1) {
      const UINTN Candidate = Start + __builtin_ctzll(Mask);
      if (KeyAt(Buffer, Candidate)) return Candidate;
    }
  }
  for (; Start + kBlock - 1 <= LastStart; Start += kBlock) {
    for (UINT32 Mask = Candidates16(Buffer + Start); Mask != 0; Mask &= Mask - 1) {
      const UINTN Candidate = Start + __builtin_ctz(Mask);
      if (KeyAt(Buffer, Candidate)) return Candidate;
    }
  }
  for (; Start <= LastStart; ++Start) {
    if (KeyAt(Buffer, Start)) return Start;
  }
  return kNone;
}

// The last 'L' at or after Earliest and before At, at most a key's length back, or kNone. With
// the sixteen bytes before At in the buffer, from one load of them; near the buffer's start,
// byte by byte.
UINTN LastFirstByte(const UINT8* Buffer, UINTN Earliest, UINTN At) {
  if (At >= kBlock) {
    // Bit i: the byte at Earliest + i.
    const UINT32 Firsts = LaneBits(Bytes16At(Buffer + (At - kBlock)) == kKey[0]) >> (kBlock - (At - Earliest));
    return Firsts == 0 ? kNone : Earliest + (31 - __builtin_clz(Firsts));
  }
  for (UINTN Start = At; Start-- > Earliest;) {
    if (Buffer[Start] == kKey[0]) return Start;
  }
  return kNone;
}

// The 'L' whose partial match, if the matcher followed one, would still run when it reaches At:
// the last 'L' before At, no further back than a key's length nor than From, with the key's
// bytes from there up to At. kNone when there is no such 'L'.
UINTN PartialMatchStart(const UINT8* Buffer, UINTN From, UINTN At) {
  const UINTN Earliest = At - From < kKeyLength ? From : At - kLastKeyByte;
  const UINTN Start = LastFirstByte(Buffer, Earliest, At);
  if (Start == kNone) return kNone;
  for (UINTN Index = Start + 1; Index < At; ++Index) {
    if (Buffer[Index] != kKey[Index - Start]) return kNone;
  }
  return Start;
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
