#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiSfdp.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"

namespace {

// 0x5A takes three address bytes and one dummy byte whatever the addressing mode.
constexpr UINT8 kReadSfdpOpcode = 0x5A;
constexpr UINT8 kSfdpAddressBytes = 3;
constexpr UINT8 kSfdpDummyBytes = 1;

// The header: "SFDP" as a little-endian word, then the revision and the parameter headers,
// eight bytes each from offset 8.
constexpr UINT32 kSfdpSignature = 0x50444653;
constexpr UINT32 kHeaderBytes = 16;
constexpr UINT8 kBasicTableIdLow = 0x00;
constexpr UINT8 kJedecTableIdHigh = 0xFF;

UINT32 LittleEndian(const UINT8* Bytes, UINTN Count) {
  UINT32 Value = 0;
  for (UINTN Index = Count; Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Index - 1];
  }
  return Value;
}

}  // namespace

extern "C" {

VOID ReadSfdp(UINT32 Offset, UINT8* Buffer, UINT8 Size) {
  Buffer[0] = 0;  // the dummy byte, sent from the buffer's first byte
  SpiExecuteCommand(kReadSfdpOpcode, kSfdpAddressBytes + kSfdpDummyBytes, Size, kSfdpAddressBytes,
                    Offset, Buffer, 0);
}

BOOLEAN ReadSfdpBasicTable(SfdpBasicTable* Table) {
  UINT8 Header[kHeaderBytes];
  ReadSfdp(0, Header, sizeof(Header));
  if (LittleEndian(Header, 4) != kSfdpSignature || Header[8] != kBasicTableIdLow ||
      Header[15] != kJedecTableIdHigh) {
    return FALSE;
  }
  Table->MinorRevision = Header[9];
  Table->Dwords = Header[11];
  Table->Offset = LittleEndian(Header + 12, 3);
  return TRUE;
}

UINT32 ReadSfdpBasicDword(const SfdpBasicTable* Table, UINT8 Number) {
  if (Number == 0 || Number > Table->Dwords) {
    return 0xFFFFFFFF;
  }
  UINT8 Dword[4];
  ReadSfdp(Table->Offset + 4u * (Number - 1u), Dword, sizeof(Dword));
  return LittleEndian(Dword, sizeof(Dword));
}

}  // extern "C"
