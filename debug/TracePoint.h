// The two shapes of a debug statement: a trace point, which leaves its source file and line in
// the CMOS trace area, and a report to the outside debug service.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINTN kTraceLevel = 0x40;
inline constexpr UINTN kDebugServiceErrorLevel = 0x80000000;

extern "C" {

// TRUE when Format is NULL or the message announced a module entry; FALSE otherwise.
BOOLEAN EFIAPI TraceMessage(UINTN Level, const CHAR8* Format, ...);
VOID TraceLocation(const CHAR8* SourcePath, UINTN Line);
EFI_STATUS EFIAPI DebugServicePrint(UINTN Level, const CHAR8* Format, ...);

}  // extern "C"

// A trace point at the given line of the message table of the file that issues it. The build
// strips the checkout's folder from __FILE__, so the recorded path is the repository-relative one.
#define TRACE_POINT(Line, ...)                      \
  do {                                              \
    if (!TraceMessage(kTraceLevel, __VA_ARGS__)) {  \
      TraceLocation(__FILE__, (Line));              \
    }                                               \
  } while (0)

// A report to the debug service; its status is not consulted.
#define DEBUG_SERVICE_REPORT(...) ((VOID)DebugServicePrint(kDebugServiceErrorLevel, __VA_ARGS__))
