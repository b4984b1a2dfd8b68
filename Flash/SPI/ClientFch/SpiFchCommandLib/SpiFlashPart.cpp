/*
 * Holds the state that identification fills and flash clients use: one descriptor for the active
 * part, three command-set templates and a few configuration cells. The operations are in place
 * from load, but clients reach them through gFlashPart, which is NULL until an identifier
 * succeeds. Identification then replaces the command set, capacity and sizes and leaves the
 * operations table as it is.
 */
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartManagement.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"

extern "C" {

// Until identification: no command set, a 32 MiB part nobody has identified, and the SPI
// operation in every slot.
constinit FlashPartDescriptor gFlashPartDescriptor = {
    .CommandSet = {},
    .Capacity = 0x2000000,
    .JedecId = 0,
    .Part =
        {
            .Operations =
                {
                    .Read = PartRead,
                    .EraseSector = PartEraseSector,
                    .EraseRange = PartEraseRange,
                    .Program = PartProgram,
                    .Unprotect = PartUnprotect,
                    .Protect = PartProtect,
                    .BeginWrite = PartBeginWrite,
                    .EndWrite = PartEndWrite,
                    .SectorInfo = PartSectorInfo,
                    .ConvertPointers = PartConvertPointers,
                },
            .PageSize = 1,
            .SectorSize = 4096,
            .Name = nullptr,
        },
};

constinit FlashPart* gFlashPart = nullptr;
constinit UINT16 gFlashIdWord = 0;
// A physical address at load; PartConvertPointers replaces it with the runtime virtual address.
constinit UINTN SpiBaseAddress = 0xFEC10000;
// The table-driven identifiers read the id through this pointer, so another reader can take over
// without changes to them.
constinit FLASH_READ_ID gReadFlashId = SpiReadFlashId;
constinit UINT8 gBlockEraseUsable = 1;

//                                        Program     ReadData    SectorErase BlockErase
//                                        ReadStatus  ReadId      WriteStatus EnableWriteStatus
//                                        WriteEnable PageSize    SectorSize
constinit SpiCommandSet gSst25VfCommandSet = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3},
                                              {0x05, 0}, {0x9F, 2}, {0x01, 1}, {0x50, 0},
                                              {0x06, 1}, 1,         4096};
// ReadId 0x9F is sent without address bytes, and 256-byte pages let one program command carry many
// bytes.
constinit SpiCommandSet gJedecCommandSet = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3},
                                            {0x05, 0}, {0x9F, 0}, {0x01, 1}, {0x00, 0},
                                            {0x06, 0}, 256,       4096};
// ReadId 0x90 is the opcode for which SpiReadFlashId adds three address bytes.
constinit SpiCommandSet gSst25LfCommandSet = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3},
                                              {0x05, 0}, {0x90, 2}, {0x01, 1}, {0x50, 1},
                                              {0x06, 0}, 1,         4096};

}  // extern "C"
