#include "core/MemoryPrimitives.h"

namespace {

// A 64-bit unit at any byte address, and two consecutive units moved by one 16-byte access:
// the bulk of a clear or forward copy goes two units at a time, in ascending order.
typedef UINT64 __attribute__((aligned(1), may_alias)) UnalignedUnit;
typedef UINT64 __attribute__((vector_size(16), aligned(1), may_alias)) UnalignedUnitPair;

// From 2 KiB on, a clear runs fastest as the string store of 64-bit units, which writes them in
// ascending order exactly like the loop does.
constexpr UINT64 kStringStoreUnits = 2048;

UINT8* StoreZeroUnits(UINT8* Destination, UINT64 Units) {
  __asm__ __volatile__("rep stosq" : "+D"(Destination), "+c"(Units) : "a"(0ULL) : "memory");
  return Destination;
}

}  // namespace

extern "C" {

VOID* FillBytes(VOID* Buffer, UINT64 Length, UINT8 Value) {
  UINT8* Byte = static_cast<UINT8*>(Buffer);
  for (UINT64 Index = 0; Index < Length; Index++) {
    Byte[Index] = Value;
  }
  return Buffer;
}

VOID* ZeroBytes(VOID* Buffer, UINT64 Length) {
  UINT8* Byte = static_cast<UINT8*>(Buffer);
  const UINT64 Units = Length / 8;
  if (Units >= kStringStoreUnits) {
    Byte = StoreZeroUnits(Byte, Units);
  } else {
#pragma GCC unroll 4
    for (UINT64 Pair = 0; Pair < Units / 2; Pair++) {
      *reinterpret_cast<UnalignedUnitPair*>(Byte) = UnalignedUnitPair{0, 0};
      Byte += 16;
    }
    if (Units % 2 != 0) {
      *reinterpret_cast<UnalignedUnit*>(Byte) = 0;
      Byte += 8;
    }
  }
  for (UINT64 Index = 0; Index < Length % 8; Index++) {
    Byte[Index] = 0;
  }
  return Buffer;
}

VOID* MoveBytes(VOID* Destination, const VOID* Source, UINT64 Length) {
  if (Length == 0) {
    return Destination;
  }
  UINT8* To = static_cast<UINT8*>(Destination);
  const UINT8* From = static_cast<const UINT8*>(Source);
  const UINTN ToAddress = reinterpret_cast<UINTN>(To);
  const UINTN FromAddress = reinterpret_cast<UINTN>(From);
  if (FromAddress >= ToAddress || FromAddress + Length - 1 < ToAddress) {
    // A pair is read whole before it is written, so a source just above the destination is
    // still copied correctly.
    const UINT64 Units = Length / 8;
#pragma GCC unroll 4
    for (UINT64 Pair = 0; Pair < Units / 2; Pair++) {
      *reinterpret_cast<UnalignedUnitPair*>(To) = *reinterpret_cast<const UnalignedUnitPair*>(From);
      To += 16;
      From += 16;
    }
    if (Units % 2 != 0) {
      *reinterpret_cast<UnalignedUnit*>(To) = *reinterpret_cast<const UnalignedUnit*>(From);
      To += 8;
      From += 8;
    }
    for (UINT64 Index = 0; Index < Length % 8; Index++) {
      To[Index] = From[Index];
    }
    return Destination;
  }
  // The source lies below the destination and overlaps it: copy from the last byte down.
  for (UINT64 Index = Length; Index > 0; Index--) {
    To[Index - 1] = From[Index - 1];
  }
  return Destination;
}

INT64 CompareBytes(const VOID* First, const VOID* Second, UINT64 Length) {
  if (Length == 0) {
    return 0;
  }
  const UINT8* A = static_cast<const UINT8*>(First);
  const UINT8* B = static_cast<const UINT8*>(Second);
  UINT64 Index = 0;
  while (Index + 1 < Length && A[Index] == B[Index]) {
    Index++;
  }
  return static_cast<INT64>(A[Index]) - static_cast<INT64>(B[Index]);
}

}  // extern "C"
