// SPI command execution: the one entry every SPI command of the library goes through, and its
// two paths, the FCH SPI controller and the PSP mailbox.
#pragma once

#include "platform/Uefi.h"

// The command as the PSP mailbox service takes it.
struct PspSpiCommandBuffer {
  UINT8 Submit;     // 0 while prepared, 1 when handed over
  UINT8 Reserved1;  // written as 1
  UINT16 Result;    // success when its low 4 bits are 1
  UINT16 Reserved4;  // written as 1
  UINT8 TxCount;
  UINT8 RxCount;
  UINT8 Opcode;
  UINT8 Reserved9[3];
  UINT8 Data[312];  // address (most significant byte first), data, then the received bytes
};
static_assert(sizeof(PspSpiCommandBuffer) == 324);
static_assert(offsetof(PspSpiCommandBuffer, Result) == 2);
static_assert(offsetof(PspSpiCommandBuffer, TxCount) == 6);
static_assert(offsetof(PspSpiCommandBuffer, Opcode) == 8);
static_assert(offsetof(PspSpiCommandBuffer, Data) == 12);

// The record shared with the PSP mailbox service; only the members below are touched.
struct PspSpiMailbox {
  UINT8 Reserved0[0x10];
  EFI_STATUS(EFIAPI* PspExecuteCommand)(VOID);
  UINT8 Reserved18[0x8];
  PspSpiCommandBuffer CommandBuffer;
  UINT8 UsePsp;  // non-zero selects the mailbox path
};
static_assert(offsetof(PspSpiMailbox, PspExecuteCommand) == 0x10);
static_assert(offsetof(PspSpiMailbox, CommandBuffer) == 0x20);
static_assert(offsetof(PspSpiMailbox, UsePsp) == 0x164);

inline constexpr UINT64 kFchSpiControllerBase = 0xFEC10000;
inline constexpr UINT8 kWriteInProgress = 0x01;  // status register bit 0: the part is writing

extern "C" {

extern PspSpiMailbox* gPspSpiMailbox;

// Sends Opcode, the low AddressBytes bytes of Address (most significant first) and
// TxCount - AddressBytes bytes of Data, then receives RxCount bytes into Data; Data may be NULL.
// WaitForReady exactly 1 polls the status register until the part has finished writing.
// EFI_TIMEOUT when the write outlasted that wait (a busy part reads as all ones, so what it
// holds cannot be checked yet), EFI_SUCCESS otherwise: callers find failed writes by reading back.
EFI_STATUS SpiExecuteCommand(UINT8 Opcode, UINT8 TxCount, UINT8 RxCount, UINT8 AddressBytes,
                             UINT64 Address, UINT8* Data, BOOLEAN WaitForReady);
// After a command's wait for ready ran out on a part still writing: waits on, one status
// reading per millisecond, for at most 10 s, longer than any datasheet's maximum for one erase
// or status write. EFI_SUCCESS once the part is ready, EFI_TIMEOUT when it never was.
EFI_STATUS SpiWaitForSlowWrite(VOID);
// Both paths return FALSE when a write outlasted the wait for ready.
BOOLEAN FchSpiExecute(UINT8 Opcode, UINT8 TxCount, UINT8 RxCount, UINT8 AddressBytes,
                   UINT64 Address, UINT8* Data, BOOLEAN WaitForReady);
BOOLEAN PspSpiExecute(UINT8 Opcode, UINT8 TxCount, UINT8 RxCount, UINT8 AddressBytes,
                   UINT64 Address, UINT8* Data, BOOLEAN WaitForReady);

}  // extern "C"
