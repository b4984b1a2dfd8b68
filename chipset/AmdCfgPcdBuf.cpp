/*
 * Fills a global record from constants and a table of PCD tokens. The constructor clears the
 * record, checks that both protocols can be located, then writes the constants and passes each
 * table row to ReadPcdField. The reads go through the pointer cached in gPcdProtocol, so the
 * constructor's own lookups serve only as presence checks. gBootServices must be set before either
 * lookup path runs.
 */
#include "chipset/AmdCfgPcdBuf.h"

#include "core/LibraryServices.h"
#include "core/MemoryPrimitives.h"
#include "debug/TracePoint.h"

namespace {

enum class PcdGetter : UINT8 { Bool, Uint8, Uint32 };

// Getter also decides how many bytes are written at Offset, so it must match the field's width:
// one for Bool and Uint8, four for Uint32.
struct PcdField {
  UINT8 Offset;
  PcdGetter Getter;
  UINT16 Token;
};

// The values read from the PCD database, in reading order.
constexpr PcdField kPcdFields[] = {
    {offsetof(AMD_CFG_PCD_BUF, Field5), PcdGetter::Bool, 843},
    {offsetof(AMD_CFG_PCD_BUF, Field6), PcdGetter::Bool, 1178},
    {offsetof(AMD_CFG_PCD_BUF, Field7), PcdGetter::Uint8, 1101},
    {offsetof(AMD_CFG_PCD_BUF, Field8), PcdGetter::Uint8, 1177},
    {offsetof(AMD_CFG_PCD_BUF, Field9), PcdGetter::Uint8, 1183},
    {offsetof(AMD_CFG_PCD_BUF, Field10), PcdGetter::Uint8, 1181},
    {offsetof(AMD_CFG_PCD_BUF, Field11), PcdGetter::Uint32, 1182},
    {offsetof(AMD_CFG_PCD_BUF, Field12), PcdGetter::Bool, 1179},
    {offsetof(AMD_CFG_PCD_BUF, Field13), PcdGetter::Uint32, 1111},
    {offsetof(AMD_CFG_PCD_BUF, Field14), PcdGetter::Uint32, 1110},
    {offsetof(AMD_CFG_PCD_BUF, Field15), PcdGetter::Uint8, 1180},
};

constexpr CHAR8 kConstructorName[] = "AmdCfgPcdBufLibDxeConstructor";

VOID ReadPcdField(const PcdField& Field) {
  UINT8* At = reinterpret_cast<UINT8*>(&gAmdCfgPcdBuf) + Field.Offset;
  switch (Field.Getter) {
    case PcdGetter::Bool:
      *At = GetCachedPcdProtocol()->GetBool(Field.Token);
      break;
    case PcdGetter::Uint8:
      *At = GetCachedPcdProtocol()->Get8(Field.Token);
      break;
    case PcdGetter::Uint32: {
      const UINT32 Value = GetCachedPcdProtocol()->Get32(Field.Token);
      // Copied as bytes because the packed record puts 32-bit fields at unaligned offsets such as
      // 17 and 21.
      MoveBytes(At, &Value, sizeof Value);
      break;
    }
  }
}

}  // namespace

extern "C" {

constinit AMD_CFG_PCD_BUF gAmdCfgPcdBuf = {};
constinit PCD_PROTOCOL* gPcdProtocol = nullptr;

PCD_PROTOCOL* GetCachedPcdProtocol(VOID) {
  if (gPcdProtocol == nullptr) {
    gBootServices->LocateProtocol(&gPcdProtocolGuid, nullptr, reinterpret_cast<VOID**>(&gPcdProtocol));
  }
  return gPcdProtocol;
}

VOID AmdCfgPcdBufLibDxeConstructor(VOID) {
  ZeroBytes(&gAmdCfgPcdBuf, sizeof gAmdCfgPcdBuf);

  VOID* Pcd = nullptr;
  EFI_STATUS Status = gBootServices->LocateProtocol(&gPcdProtocolGuid, nullptr, &Pcd);
  if (EFI_ERROR(Status)) {
    DEBUG_SERVICE_REPORT("[%a] LocateProtocol: gPcdProtocolGuid, Status: %r\n", kConstructorName, Status);
    return;
  }
  VOID* EfiPcd = nullptr;
  Status = gBootServices->LocateProtocol(&gEfiPcdProtocolGuid, nullptr, &EfiPcd);
  if (EFI_ERROR(Status)) {
    DEBUG_SERVICE_REPORT("[%a] LocateProtocol: gEfiPcdProtocolGuid, Status: %r\n", kConstructorName, Status);
    return;
  }

  // Set only after both checks, so an early return cannot leave constants beside PCD fields that
  // were not read.
  gAmdCfgPcdBuf.Field1 = 0x0100;
  gAmdCfgPcdBuf.Field2 = 3;
  gAmdCfgPcdBuf.Field3 = 0x0080;
  gAmdCfgPcdBuf.Field4 = 1;
  for (const PcdField& Field : kPcdFields) {
    ReadPcdField(Field);
  }
  gAmdCfgPcdBuf.Field16 = 2;
}

}  // extern "C"
