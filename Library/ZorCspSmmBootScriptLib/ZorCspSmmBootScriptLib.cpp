#include "Library/ZorCspSmmBootScriptLib/ZorCspSmmBootScriptLib.h"

#include "core/LibraryServices.h"
#include "core/MemoryPrimitives.h"
#include "debug/TracePoint.h"

namespace {

constexpr UINTN kWorkAreaSize = 32;
constexpr UINTN kScriptBufferSize = 100;
constexpr UINTN kRegBufferSize = 8;

// A cleared runtime buffer, or NULL when the pool has none.
VOID* AllocateClearedRuntimeBuffer(UINTN Size) {
  VOID* Buffer = nullptr;
  if (EFI_ERROR(gBootServices->AllocatePool(EfiRuntimeServicesData, Size, &Buffer))) {
    return nullptr;
  }
  ZeroBytes(Buffer, Size);
  return Buffer;
}

VOID FreeBuffer(VOID** Buffer) {
  if (*Buffer != nullptr) {
    gBootServices->FreePool(*Buffer);
    *Buffer = nullptr;
  }
}

}  // namespace

extern "C" {

constinit VOID* gBootScriptWorkArea = nullptr;
constinit VOID* gBooScriptBuffer = nullptr;
constinit VOID* gRegBuffer = nullptr;

VOID ZorCspSmmBootScriptLibConstructor(VOID) {
  if (EFI_ERROR(gBootServices->AllocatePool(EfiRuntimeServicesData, kWorkAreaSize, &gBootScriptWorkArea))) {
    gBootScriptWorkArea = nullptr;
    return;
  }
  if (gBooScriptBuffer == nullptr) {
    gBooScriptBuffer = AllocateClearedRuntimeBuffer(kScriptBufferSize);
    gRegBuffer = AllocateClearedRuntimeBuffer(kRegBufferSize);
  }
  TRACE_POINT(733, "gBooScriptBuffer %x\n", reinterpret_cast<UINTN>(gBooScriptBuffer));
  TRACE_POINT(734, "gRegBuffer %x\n", reinterpret_cast<UINTN>(gRegBuffer));
}

VOID ZorCspSmmBootScriptLibDestructor(VOID) {
  FreeBuffer(&gBootScriptWorkArea);
  FreeBuffer(&gBooScriptBuffer);
  FreeBuffer(&gRegBuffer);
}

}  // extern "C"
