#include "core/MemoryPrimitives.h"

namespace {

// A 64-bit unit at any byte address.
typedef UINT64 __attribute__((aligned(1), may_alias)) UnalignedUnit;

}  // namespace

extern "C" {

VOID* FillBytes(VOID* Buffer, UINT64 Length, UINT8 Value) {
  volatile UINT8* Byte = static_cast<UINT8*>(Buffer);
  for (UINT64 Index = 0; Index < Length; Index++) {
    Byte[Index] = Value;
  }
  return Buffer;
}

VOID* ZeroBytes(VOID* Buffer, UINT64 Length) {
  UINT8* Byte = static_cast<UINT8*>(Buffer);
  for (UINT64 Unit = 0; Unit < Length / 8; Unit++) {
    *reinterpret_cast<UnalignedUnit*>(Byte) = 0;
    Byte += 8;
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
    for (UINT64 Unit = 0; Unit < Length / 8; Unit++) {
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
