// The AMD configuration PCD snapshot: a packed 27-byte record of fixed values and values read
// by token number from the platform's PCD database, filled when both PCD protocols are present.
#pragma once

#include "chipset/PcdProtocol.h"
#include "platform/Uefi.h"

// Fields in record order, little-endian and unaligned; the PCD fields name their token.
struct __attribute__((packed)) AMD_CFG_PCD_BUF {
  UINT16 Field1;   // fixed 0x0100
  UINT8 Field2;    // fixed 3
  UINT16 Field3;   // fixed 0x0080
  UINT8 Field4;    // fixed 1
  UINT8 Field5;    // token 843, GetBool
  UINT8 Field6;    // token 1178, GetBool
  UINT8 Field7;    // token 1101, Get8
  UINT8 Field8;    // token 1177, Get8
  UINT8 Field9;    // token 1183, Get8
  UINT8 Field10;   // token 1181, Get8
  UINT32 Field11;  // token 1182, Get32
  UINT8 Field12;   // token 1179, GetBool
  UINT32 Field13;  // token 1111, Get32
  UINT32 Field14;  // token 1110, Get32
  UINT8 Field15;   // token 1180, Get8
  UINT8 Field16;   // fixed 2
};
static_assert(sizeof(AMD_CFG_PCD_BUF) == 27);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field3) == 3);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field5) == 6);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field11) == 12);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field12) == 16);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field13) == 17);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field14) == 21);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field15) == 25);
static_assert(offsetof(AMD_CFG_PCD_BUF, Field16) == 26);

extern "C" {

extern AMD_CFG_PCD_BUF gAmdCfgPcdBuf;
// The token-number PCD protocol as first located by GetCachedPcdProtocol; NULL until then.
extern PCD_PROTOCOL* gPcdProtocol;

// Clears the record and fills it when both PCD protocols are present; a missing protocol is
// reported to the debug service and leaves the record all zero.
VOID AmdCfgPcdBufLibDxeConstructor(VOID);
// gPcdProtocol, located first when still NULL.
PCD_PROTOCOL* GetCachedPcdProtocol(VOID);

}  // extern "C"
