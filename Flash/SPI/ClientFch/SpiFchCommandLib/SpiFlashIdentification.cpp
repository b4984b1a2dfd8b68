#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressingMode.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiCapacityDecoders.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFallbackFlash.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "core/MemoryPrimitives.h"

namespace {

using enum TemplateMember;

constexpr FlashPartRow kSst25VfRows[] = {
    {.IdWords = {0x25BF},
     .Name = "SST 25VF Series",
     .Decode = DecodeSst25Capacity,
     .Changes = {{PageSize, 256}},
     .WhenSizeAtLeast = 0x800000},
    {.IdWords = {0x25BF}, .Name = "SST 25VF Series", .Decode = DecodeSst25Capacity},
    {.IdWords = {0x208C}, .Name = "ESMT 25L T Series", .Decode = DecodeCapacity},
    {.IdWords = {0x218C},
     .Name = "ESMT 25L B Series",
     .Decode = DecodeCapacity,
     .Changes = {{EnableWriteStatusOpcode, 0x00}}},
};

constexpr FlashPartRow kSst25LfRows[] = {
    {.IdWords = {0x44BF}, .Name = "SST 25LF040", .FixedCapacity = 0x80000},
    {.IdWords = {0x80BF}, .Name = "SST 25LF080", .FixedCapacity = 0x100000},
};

static_assert(NamesFit(kSst25VfRows) && NamesFit(kSst25LfRows));

// Read Manufacturer/Device ID: the part clocks in a 24-bit address before it answers, and
// address 0 makes it answer manufacturer, device, manufacturer.
constexpr UINT8 kReadManufacturerDeviceId = 0x90;
constexpr UINT8 kReadIdAddressBytes = 3;

bool Matches(const FlashPartRow& Row, UINT32 Id) {
  if (Row.WholeId != 0) {
    return Row.WholeId == Id;
  }
  // A row that fills all seven places has no closing 0; the loop then ends with the array.
  for (UINT16 IdWord : Row.IdWords) {
    if (IdWord == 0) {
      break;
    }
    if (IdWord == static_cast<UINT16>(Id)) {
      return true;
    }
  }
  return false;
}

// The size the row's rule gives, or the descriptor's own when the row keeps it.
UINT32 RowCapacity(const FlashPartRow& Row, UINT32 Id) {
  if (Row.Decode != nullptr) {
    return Row.Decode(Id);
  }
  return Row.FixedCapacity != 0 ? Row.FixedCapacity : gFlashPartDescriptor.Capacity;
}

bool SizeFits(const FlashPartRow& Row, UINT32 Size) {
  // Both bounds are inclusive, so equal bounds select one exact size.
  return Size >= Row.WhenSizeAtLeast && (Row.WhenSizeAtMost == 0 || Size <= Row.WhenSizeAtMost);
}

VOID ApplyChange(SpiCommandSet& Template, const TemplateChange& Change) {
  switch (Change.Member) {
    case SectorEraseOpcode:
      Template.SectorErase.Opcode = static_cast<UINT8>(Change.Value);
      break;
    case BlockEraseOpcode:
      Template.BlockErase.Opcode = static_cast<UINT8>(Change.Value);
      break;
    case EnableWriteStatusOpcode:
      Template.EnableWriteStatus.Opcode = static_cast<UINT8>(Change.Value);
      break;
    case SectorSize:
      Template.SectorSize = Change.Value;
      break;
    case PageSize:
      Template.PageSize = Change.Value;
      break;
    // Unused entries of Changes are zero-filled and therefore carry None, the enumerator with
    // value 0.
    case None:
      break;
  }
}

}  // namespace

extern "C" {

constinit const FLASH_IDENTIFIER gFlashIdentifierList[kFlashIdentifierCount + 1] = {
    IdentifySst25VfFlash, IdentifyJedecFlash, IdentifySst25LfFlash, IdentifyFallbackFlash,
    nullptr};

constinit CHAR8 gFlashPartName[kFlashPartNameBytes] = {};

EFI_STATUS IdentifyFlashPart(VOID) {
  for (const FLASH_IDENTIFIER* Identifier = gFlashIdentifierList; *Identifier != nullptr;
       Identifier++) {
    // If every identifier fails, gFlashPart stays NULL although the status is still success, so
    // the pointer is what tells whether a part was found.
    if (((*Identifier)(kIdentificationAddress, &gFlashPart) & 0xFF) != 0) {
      break;
    }
  }
  return EFI_SUCCESS;
}

constinit UINT8 gFlashLongId[kLongIdBytes] = {};
constinit UINT8 gFlashLongIdOpcode = 0;

const UINT8* ReadLongFlashId(UINT8 Opcode) {
  if (gFlashLongIdOpcode != Opcode) {
    SpiExecuteCommand(Opcode, 0, kLongIdBytes, 0, 0, gFlashLongId, 0);
    gFlashLongIdOpcode = Opcode;
  }
  return gFlashLongId;
}

BOOLEAN EFIAPI SpiReadFlashId(const SpiCommandSet* CommandSet, UINT32* Id) {
  UINT8 Bytes[4] = {};
  const UINT8 Opcode = CommandSet->ReadId.Opcode;
  const UINT8 AddressBytes = Opcode == kReadManufacturerDeviceId ? kReadIdAddressBytes : 0;
  // The first byte lands lowest: BF 44 BF after opcode 0x90 becomes 0xBF44BF, and its low word
  // 0x44BF selects the SST 25LF040 row.
  SpiExecuteCommand(Opcode, AddressBytes, 3, AddressBytes, 0, Bytes, 0);
  *Id = Bytes[0] | static_cast<UINT32>(Bytes[1]) << 8 | static_cast<UINT32>(Bytes[2]) << 16;
  return TRUE;
}

UINTN IdentifyFromTable(SpiCommandSet* Template, const FlashPartRow* Rows, UINTN RowCount,
                        BOOLEAN SetupAddressing, FlashPart** PartOut) {
  UINT32 Id = 0;
  gReadFlashId(Template, &Id);

  const FlashPartRow* Row = nullptr;
  UINT32 Capacity = 0;
  const UINT8* LongId = nullptr;
  for (UINTN Index = 0; Index < RowCount && Row == nullptr; Index++) {
    if (!Matches(Rows[Index], Id)) {
      continue;
    }
    Capacity = RowCapacity(Rows[Index], Id);
    if (!SizeFits(Rows[Index], Capacity)) {
      continue;
    }
    if (Rows[Index].LongId != nullptr) {
      if (LongId == nullptr) {
        LongId = ReadLongFlashId(Template->ReadId.Opcode);
      }
      Capacity = Rows[Index].LongId(LongId, Capacity);
      if (Capacity == 0) {
        continue;
      }
    }
    Row = &Rows[Index];
  }
  if (Row == nullptr) {
    return 0;
  }

  gFlashPartDescriptor.Capacity = Capacity;
  for (const TemplateChange& Change : Row->Changes) {
    ApplyChange(*Template, Change);
  }
  MoveBytes(gFlashPartName, Row->Name, NameLength(Row->Name));
  *PartOut = &gFlashPartDescriptor.Part;
  MoveBytes(&gFlashPartDescriptor.CommandSet, Template, sizeof(SpiCommandSet));
  gFlashPartDescriptor.JedecId = Id;
  gFlashIdWord = static_cast<UINT16>(Id);
  gFlashPartDescriptor.Part.PageSize = Template->PageSize;
  gFlashPartDescriptor.Part.SectorSize = Template->SectorSize;
  gFlashPartDescriptor.Part.Name = gFlashPartName;
  if (SetupAddressing) {
    SetupFlashAddressing();
  }
  return 1;
}

UINTN EFIAPI IdentifySst25VfFlash(UINT64, FlashPart** PartOut) {
  return IdentifyFromTable(&gSst25VfCommandSet, kSst25VfRows,
                           sizeof(kSst25VfRows) / sizeof(kSst25VfRows[0]), TRUE, PartOut);
}

UINTN EFIAPI IdentifySst25LfFlash(UINT64, FlashPart** PartOut) {
  // The listed parts hold 512 KiB and 1 MiB, within the 16 MiB that three address bytes reach, so
  // no addressing set-up is requested.
  return IdentifyFromTable(&gSst25LfCommandSet, kSst25LfRows,
                           sizeof(kSst25LfRows) / sizeof(kSst25LfRows[0]), FALSE, PartOut);
}

}  // extern "C"
