// DebugServicePrint: hands level, format and argument list, unformatted, to the debug service.
#include "debug/DebugService.h"

#include "core/LibraryServices.h"
#include "debug/TracePoint.h"

extern "C" {

constinit DebugServiceProtocol* gDebugService = nullptr;

EFI_STATUS EFIAPI DebugServicePrint(UINTN Level, const CHAR8* Format, ...) {
  if (gDebugService == nullptr) {
    const EFI_STATUS Located = gBootServices->LocateProtocol(
        &gDebugServiceProtocolGuid, nullptr, reinterpret_cast<VOID**>(&gDebugService));
    if (EFI_ERROR(Located)) {
      // The message is dropped; the next call looks for the service again.
      gDebugService = nullptr;
      return Located;
    }
  }
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  const EFI_STATUS Status = gDebugService->PrintMessage(Level, Format, Arguments);
  VA_END(Arguments);
  return Status;
}

}  // extern "C"
