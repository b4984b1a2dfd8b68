/*
 * Answers PCD reads from a fixed table, logs them, and afterwards compares the log with that same
 * table. InstallBoardPcd comes first: it leaves in gPcdHandle and gFirmwarePcd what
 * RestoreFirmwarePcd needs to undo it. In between, the protocol's functions all pass through
 * Answer, which fills the shared log that the count and match functions read.
 */
#include "efi/harness/BoardPcd.h"

#include "chipset/PcdProtocol.h"

namespace {

struct BoardToken {
  UINTN Token;
  PcdGetter Getter;
  UINT32 Value;
};

// The driver's tokens in the order it reads them, with this board's values.
constexpr BoardToken kBoardTokens[] = {
    {843, PcdGetter::GetBool, 1},     {1178, PcdGetter::GetBool, 0},
    {1101, PcdGetter::Get8, 0x12},    {1177, PcdGetter::Get8, 0x03},
    {1183, PcdGetter::Get8, 0x01},    {1181, PcdGetter::Get8, 0x20},
    {1182, PcdGetter::Get32, 0x1F4},  {1179, PcdGetter::GetBool, 1},
    {1111, PcdGetter::Get32, 0xC8},   {1110, PcdGetter::Get32, 0x64},
    {1180, PcdGetter::Get8, 0x02},
};
constexpr UINTN kBoardTokenCount = sizeof(kBoardTokens) / sizeof(kBoardTokens[0]);

// Room for a few reads beyond the expected ones, so that extra reads show.
constexpr UINTN kReadCapacity = kBoardTokenCount + 4;
constinit PcdRead gReads[kReadCapacity] = {};
// Counts reads past the log's capacity too, so it can exceed the number of entries stored in
// gReads.
constinit UINTN gReadCount = 0;

constinit EFI_HANDLE gPcdHandle = nullptr;
// Stays null when the firmware had no PCD protocol; RestoreFirmwarePcd chooses its action by this.
constinit VOID* gFirmwarePcd = nullptr;

// Logs the read before looking it up, so unknown tokens show as well. Token and getter must both
// match: 1182 read through Get32 gives 0x1F4, but through Get8 it gives 0.
UINT32 Answer(PcdGetter Getter, UINTN Token) {
  if (gReadCount < kReadCapacity) {
    gReads[gReadCount] = {Getter, Token};
  }
  gReadCount++;
  for (const BoardToken& Entry : kBoardTokens) {
    if (Entry.Token == Token && Entry.Getter == Getter) {
      return Entry.Value;
    }
  }
  return 0;
}

// No table entry uses Other, so calls logged that way get 0 and make BoardPcdReadsMatch fail.
VOID EFIAPI SetSku(UINTN) { Answer(PcdGetter::Other, 0); }
UINT8 EFIAPI Get8(UINTN Token) { return static_cast<UINT8>(Answer(PcdGetter::Get8, Token)); }
UINT16 EFIAPI Get16(UINTN Token) { return static_cast<UINT16>(Answer(PcdGetter::Other, Token)); }
UINT32 EFIAPI Get32(UINTN Token) { return Answer(PcdGetter::Get32, Token); }
UINT64 EFIAPI Get64(UINTN Token) { return Answer(PcdGetter::Other, Token); }
VOID* EFIAPI GetPtr(UINTN Token) {
  Answer(PcdGetter::Other, Token);
  return nullptr;
}
BOOLEAN EFIAPI GetBool(UINTN Token) {
  return static_cast<BOOLEAN>(Answer(PcdGetter::GetBool, Token));
}
UINTN EFIAPI GetSize(UINTN Token) { return Answer(PcdGetter::Other, Token); }

constinit PCD_PROTOCOL gBoardPcd = {SetSku, Get8, Get16, Get32, Get64, GetPtr, GetBool, GetSize};

}  // namespace

EFI_STATUS InstallBoardPcd(EFI_BOOT_SERVICES* BootServices) {
  // Room for exactly one handle, so a second carrier of the protocol is reported as an error
  // instead of being picked from.
  UINTN Size = sizeof(gPcdHandle);
  EFI_STATUS Status =
      BootServices->LocateHandle(ByProtocol, &gPcdProtocolGuid, nullptr, &Size, &gPcdHandle);
  if (Status == EFI_NOT_FOUND) {
    gPcdHandle = nullptr;
    // A null handle asks the firmware to create one, which it stores in gPcdHandle for the later
    // uninstall.
    return BootServices->InstallProtocolInterface(&gPcdHandle, &gPcdProtocolGuid,
                                                  EFI_NATIVE_INTERFACE, &gBoardPcd);
  }
  if (EFI_ERROR(Status)) {
    return Status;  // EFI_BUFFER_TOO_SMALL: more than one handle carries it
  }
  Status = BootServices->HandleProtocol(gPcdHandle, &gPcdProtocolGuid, &gFirmwarePcd);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return BootServices->ReinstallProtocolInterface(gPcdHandle, &gPcdProtocolGuid, gFirmwarePcd,
                                                  &gBoardPcd);
}

VOID RestoreFirmwarePcd(EFI_BOOT_SERVICES* BootServices) {
  if (gFirmwarePcd != nullptr) {
    BootServices->ReinstallProtocolInterface(gPcdHandle, &gPcdProtocolGuid, &gBoardPcd,
                                             gFirmwarePcd);
  } else if (gPcdHandle != nullptr) {
    BootServices->UninstallProtocolInterface(gPcdHandle, &gPcdProtocolGuid, &gBoardPcd);
  }
}

UINTN BoardPcdReadCount() { return gReadCount; }

BOOLEAN BoardPcdReadsMatch(UINTN* Mismatch) {
  for (UINTN Index = 0; Index < kBoardTokenCount; Index++) {
    // The count is tested first, so unfilled log entries are not compared.
    if (Index >= gReadCount || gReads[Index].Token != kBoardTokens[Index].Token ||
        gReads[Index].Getter != kBoardTokens[Index].Getter) {
      *Mismatch = Index;
      return FALSE;
    }
  }
  *Mismatch = kBoardTokenCount;
  // Reads beyond the table fail here: with 12 reads of which the first 11 match, *Mismatch is 11
  // and the result FALSE.
  return gReadCount == kBoardTokenCount;
}
