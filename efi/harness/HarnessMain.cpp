// The end-to-end test application: runs LvdsDxe inside real firmware against a flash store it
// built in RAM and prints one verdict line, "<run>: PASS" or "<run>: FAIL: why".
//
// Without arguments it loads and starts LvdsDxe.efi by hand ("LvdsDxe end-to-end"); with
// "dispatch VOLUME" it hands the firmware volume file VOLUME (LvdsDxe.fv) to the firmware's
// DXE dispatcher ("LvdsDxe dispatch"). Either way it sets the "LVDSSetupData" variable with the
// firmware's own SetVariable, serves the store through the flash service protocol, stands in
// for the firmware's PCD protocol with the board's tokens, and then checks what the driver did:
// one Read and one WriteBack of the whole store at the store address that the flash's flag
// bytes select, exactly the two setup bytes behind the record patched to the variable's bytes,
// and the board's PCD tokens read in order.
#include "efi/harness/DispatchedDriver.h"
#include "efi/harness/HarnessUefi.h"
#include "efi/harness/LoadedDriver.h"

namespace {

constexpr UINTN kMaxArgument = 64;

// TRUE when the command line holds the word "dispatch"; Argument is then the word after it,
// NUL-terminated, or empty when there is none or it is too long.
BOOLEAN DispatchArgument(EFI_BOOT_SERVICES* Boot, EFI_HANDLE ImageHandle,
                         CHAR16 (&Argument)[kMaxArgument + 1]) {
  EFI_LOADED_IMAGE_PROTOCOL* Self = nullptr;
  if (EFI_ERROR(Boot->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                     reinterpret_cast<VOID**>(&Self))) ||
      Self->LoadOptions == nullptr) {
    return FALSE;
  }
  const CHAR16* Line = static_cast<const CHAR16*>(Self->LoadOptions);
  const UINTN Length = Self->LoadOptionsSize / sizeof(CHAR16);
  constexpr CHAR16 kKeyword[] = u"dispatch";
  BOOLEAN AfterKeyword = FALSE;
  for (UINTN Start = 0; Start < Length;) {
    UINTN End = Start;
    while (End < Length && Line[End] != u' ' && Line[End] != u'\0') {
      End++;
    }
    const UINTN Word = End - Start;
    if (AfterKeyword && Word > 0) {
      if (Word > kMaxArgument) {
        return TRUE;
      }
      for (UINTN Index = 0; Index < Word; Index++) {
        Argument[Index] = Line[Start + Index];
      }
      Argument[Word] = u'\0';
      return TRUE;
    }
    if (Word == sizeof(kKeyword) / sizeof(CHAR16) - 1) {
      AfterKeyword = TRUE;
      for (UINTN Index = 0; Index < Word; Index++) {
        AfterKeyword = AfterKeyword && Line[Start + Index] == kKeyword[Index];
      }
    }
    Start = End + 1;
  }
  return AfterKeyword;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI HarnessMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  ConsoleLine Line(static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(SystemTable->ConOut));
  CHAR16 VolumePath[kMaxArgument + 1] = {};
  const BOOLEAN Dispatch = DispatchArgument(SystemTable->BootServices, ImageHandle, VolumePath);
  const Run Context = {ImageHandle, SystemTable, &Line,
                       Dispatch ? "LvdsDxe dispatch" : "LvdsDxe end-to-end"};
  const Failure Result =
      Dispatch ? RunDispatchedDriver(Context, VolumePath) : RunLoadedDriver(Context);
  if (Result.What == nullptr) {
    Line.Text(Context.Label).Text(": PASS").Emit();
    return EFI_SUCCESS;
  }
  Line.Text(Context.Label).Text(": FAIL: ").Text(Result.What).Text(" ").Hex(Result.Seen).Emit();
  return EFI_ABORTED;
}
