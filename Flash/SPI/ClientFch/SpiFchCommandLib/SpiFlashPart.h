// The flash part descriptor: the active part's SPI command set, capacity, identification and the
// operations table that flash clients use, plus the three command-set templates identification
// copies from and the library's configuration cells.
#pragma once

#include "platform/Uefi.h"

// One SPI command: the opcode sent first on the bus and a transfer-type code that travels with it
// (no operation reads the type: every caller sets the transfer's shape itself).
#pragma pack(push, 1)
struct SpiOpcodeEntry {
  UINT8 Opcode;
  UINT8 Type;
};

// Which opcode performs which function on the active part. 26 bytes without gaps, sizes
// little-endian: clients and templates share this byte layout.
struct SpiCommandSet {
  SpiOpcodeEntry Program;            // program, 3-byte address
  SpiOpcodeEntry ReadData;           // read, 3-byte address
  SpiOpcodeEntry SectorErase;        // 4 KiB erase, 3-byte address
  SpiOpcodeEntry BlockErase;         // 64 KiB erase, 3-byte address; 0xFF: the part has none
  SpiOpcodeEntry ReadStatus;         // status read before clearing block protection
  SpiOpcodeEntry ReadId;             // identification read
  SpiOpcodeEntry WriteStatus;        // status register write
  SpiOpcodeEntry EnableWriteStatus;  // enables the status write on manufacturer 0xBF
  SpiOpcodeEntry WriteEnable;        // before every erase and program, and other status writes
  UINT32 PageSize;
  UINT32 SectorSize;
};
#pragma pack(pop)

static_assert(sizeof(SpiOpcodeEntry) == 2);
static_assert(sizeof(SpiCommandSet) == 26);
static_assert(offsetof(SpiCommandSet, ReadData) == 2);
static_assert(offsetof(SpiCommandSet, SectorErase) == 4);
static_assert(offsetof(SpiCommandSet, BlockErase) == 6);
static_assert(offsetof(SpiCommandSet, ReadStatus) == 8);
static_assert(offsetof(SpiCommandSet, ReadId) == 10);
static_assert(offsetof(SpiCommandSet, WriteStatus) == 12);
static_assert(offsetof(SpiCommandSet, EnableWriteStatus) == 14);
static_assert(offsetof(SpiCommandSet, WriteEnable) == 16);
static_assert(offsetof(SpiCommandSet, PageSize) == 18);
static_assert(offsetof(SpiCommandSet, SectorSize) == 22);

struct FlashPart;

// The operations table's slot types. Clients in other images call through them, so every slot
// uses the UEFI calling convention. BOOLEAN results are tested in the low byte. Translate TRUE
// means Address is a processor address in the mapped flash, to be turned into a flash offset.
typedef VOID(EFIAPI* FLASH_PART_READ)(UINT64 Address, UINT8* Buffer, UINT32* Size,
                                      BOOLEAN Translate);
typedef BOOLEAN(EFIAPI* FLASH_PART_ERASE_SECTOR)(UINT64 Address);
typedef EFI_STATUS(EFIAPI* FLASH_PART_ERASE_RANGE)(UINT64 Address, UINT32 Size,
                                                   BOOLEAN Translate);
typedef BOOLEAN(EFIAPI* FLASH_PART_PROGRAM)(UINT64 Address, const UINT8* Data, UINT32* Size,
                                            BOOLEAN Translate);
// Slots 4 and 5 act on the whole part; whatever a client passes is not read.
typedef VOID(EFIAPI* FLASH_PART_PROTECTION)(VOID);
typedef UINT8(EFIAPI* FLASH_PART_BEGIN_WRITE)(VOID);
typedef VOID(EFIAPI* FLASH_PART_END_WRITE)(VOID);
typedef BOOLEAN(EFIAPI* FLASH_PART_SECTOR_INFO)(UINT32** BlockSizes, UINT32* Count);
typedef EFI_STATUS(EFIAPI* FLASH_PART_CONVERT_POINTERS)(EFI_RUNTIME_SERVICES* RuntimeServices);

// The ten slots, in slot order.
struct FlashPartOperations {
  FLASH_PART_READ Read;                          // 0
  FLASH_PART_ERASE_SECTOR EraseSector;           // 1
  FLASH_PART_ERASE_RANGE EraseRange;             // 2
  FLASH_PART_PROGRAM Program;                    // 3
  FLASH_PART_PROTECTION Unprotect;               // 4
  FLASH_PART_PROTECTION Protect;                 // 5
  FLASH_PART_BEGIN_WRITE BeginWrite;             // 6
  FLASH_PART_END_WRITE EndWrite;                 // 7
  FLASH_PART_SECTOR_INFO SectorInfo;             // 8
  FLASH_PART_CONVERT_POINTERS ConvertPointers;  // 9
};
static_assert(sizeof(FlashPartOperations) == 10 * sizeof(VOID*));
static_assert(offsetof(FlashPartOperations, ConvertPointers) == 9 * sizeof(VOID*));

// The record clients see.
struct FlashPart {
  FlashPartOperations Operations;
  UINT32 PageSize;    // 1: one byte per program command; else pieces inside 256-byte pages
  UINT32 SectorSize;  // erase granularity in bytes
  const CHAR8* Name;  // NUL-terminated display name; NULL until identified
};

// The active part.
struct FlashPartDescriptor {
  SpiCommandSet CommandSet;
  UINT32 Capacity;  // bytes, a power of two; "larger than 16 MiB" is Capacity > 0x1000000
  UINT32 JedecId;   // first received byte in bits 0-7, second 8-15, third 16-23; 0: none
  FlashPart Part;
};

// Identifies the part: on recognition stores the address of gFlashPartDescriptor.Part in
// *PartOut and returns a value whose low byte is 1; otherwise low byte 0 and *PartOut untouched.
// Callers test the low byte alone.
typedef UINTN(EFIAPI* FLASH_IDENTIFIER)(UINT64 Address, FlashPart** PartOut);

// Reads a part's identification with CommandSet's ReadId opcode into *Id (in the form of JedecId).
typedef BOOLEAN(EFIAPI* FLASH_READ_ID)(const SpiCommandSet* CommandSet, UINT32* Id);

inline constexpr UINT32 kSixteenMegabytes = 0x1000000;
inline constexpr UINT8 kNoBlockErase = 0xFF;

extern "C" {

extern FlashPartDescriptor gFlashPartDescriptor;
extern FlashPart* gFlashPart;   // NULL until a part is recognised
extern UINT16 gFlashIdWord;     // low 16 bits of JedecId: manufacturer | memory type << 8
extern UINTN SpiBaseAddress;    // the controller's registers for the probe and the snapshot
extern FLASH_READ_ID gReadFlashId;
extern UINT8 gBlockEraseUsable;  // 1: 64 KiB erases may be tried

// Command-set templates; identification may change members before copying one.
extern SpiCommandSet gSst25VfCommandSet;
extern SpiCommandSet gJedecCommandSet;
extern SpiCommandSet gSst25LfCommandSet;

}  // extern "C"
