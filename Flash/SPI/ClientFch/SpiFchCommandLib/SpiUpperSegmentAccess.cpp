#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiUpperSegmentAccess.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiSfdp.h"

namespace {

constexpr UINT8 kFourByteReadOpcode = 0x13;
constexpr UINT8 kEnterFourByteOpcode = 0xB7;
constexpr UINT8 kExitFourByteOpcode = 0xE9;
constexpr UINT8 kWriteExtendedAddressOpcode = 0xC5;

// W25Q256FV and W25Q256JV answer EF 40 19. JV's basic parameter table is revision 1.5, FV's 1.0;
// FV reads with 0x13 but has no 4-byte program or erase, and takes the upper 16 MiB through its
// extended address register (address bits 24-31 of 3-byte commands).
constexpr UINT32 kW25Q256Id = 0x1940EF;
constexpr UINT8 kW25Q256FvBasicTableMinor = 0;
// MX25L25635E, MX25L25635F and MX25L25645G answer C2 20 19. F and G announce 4-4-4 fast read
// (basic table word 5, bit 4) and have the 4-byte opcodes; E announces no 4-4-4 read and has
// none of them, only 4-byte mode. A part that shows neither is taken as E: 4-byte mode reaches
// the upper half on all three.
constexpr UINT32 kMx25L256Id = 0x1920C2;
constexpr UINT8 kFastReadDword = 5;
constexpr UINT32 kFastRead444 = 0x10;

VOID SendSimple(UINT8 Opcode) { SpiExecuteCommand(Opcode, 0, 0, 0, 0, nullptr, 0); }

VOID WriteExtendedAddress(UINT8 Segment) {
  SendSimple(gFlashPartDescriptor.CommandSet.WriteEnable.Opcode);
  SpiExecuteCommand(kWriteExtendedAddressOpcode, 1, 0, 0, 0, &Segment, 0);
}

}  // namespace

extern "C" {

constinit UINT8 gUpperSegmentAccess = kUpperByFourByteOpcodes;

VOID ChooseUpperSegmentAccess(VOID) {
  const UINT32 Id = gFlashPartDescriptor.JedecId;
  if (Id != kW25Q256Id && Id != kMx25L256Id) {
    return;
  }
  SfdpBasicTable Table;
  const bool HasTable = ReadSfdpBasicTable(&Table) != FALSE;
  if (Id == kW25Q256Id) {
    if (HasTable && Table.MinorRevision == kW25Q256FvBasicTableMinor) {
      gUpperSegmentAccess = kUpperByExtendedAddress;
    }
    return;
  }
  if (!HasTable || (ReadSfdpBasicDword(&Table, kFastReadDword) & kFastRead444) == 0) {
    gUpperSegmentAccess = kUpperByFourByteModeOnly;
  }
}

VOID ClearExtendedAddressAfterExit(VOID) {
  if (gUpperSegmentAccess == kUpperByExtendedAddress) {
    WriteExtendedAddress(0);
  }
}

BOOLEAN HasFourByteOpcode(UINT8 FourByteOpcode) {
  switch (gUpperSegmentAccess) {
    case kUpperByExtendedAddress:
      return FourByteOpcode == kFourByteReadOpcode ? TRUE : FALSE;
    case kUpperByFourByteModeOnly:
      return FALSE;
    default:
      return TRUE;
  }
}

UINT8 OpenUpperSegment(UINT64 Offset) {
  if (gUpperSegmentAccess == kUpperByExtendedAddress) {
    WriteExtendedAddress(static_cast<UINT8>(Offset >> 24));
    return 3;
  }
  SendSimple(kEnterFourByteOpcode);
  return 4;
}

VOID CloseUpperSegment(VOID) {
  if (gUpperSegmentAccess == kUpperByExtendedAddress) {
    WriteExtendedAddress(0);
    return;
  }
  SendSimple(kExitFourByteOpcode);
}

}  // extern "C"
