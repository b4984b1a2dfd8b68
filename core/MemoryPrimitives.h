// Byte-range operations: fill, clear, overlap-safe copy and compare. No allocation, no service;
// usable before any service pointer is set.
#pragma once

#include "platform/Uefi.h"

extern "C" {

VOID* FillBytes(VOID* Buffer, UINT64 Length, UINT8 Value);
VOID* ZeroBytes(VOID* Buffer, UINT64 Length);
VOID* MoveBytes(VOID* Destination, const VOID* Source, UINT64 Length);
// 0 when equal, else the first differing bytes' difference (first minus second, each 0-255).
INT64 CompareBytes(const VOID* First, const VOID* Second, UINT64 Length);

}  // extern "C"
