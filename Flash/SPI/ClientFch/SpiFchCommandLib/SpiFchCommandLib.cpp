#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"

#include "core/MemoryPrimitives.h"
#include "core/TscTimer.h"
#include "debug/TracePoint.h"
#include "platform/Hardware.h"

namespace {

// Controller registers, at the fixed physical base (never through SpiBaseAddress).
constexpr UINT64 kOpcodeRegister = kFchSpiControllerBase + 0x45;
constexpr UINT64 kExecuteRegister = kFchSpiControllerBase + 0x47;
constexpr UINT64 kTxCountRegister = kFchSpiControllerBase + 0x48;
constexpr UINT64 kRxCountRegister = kFchSpiControllerBase + 0x4B;
constexpr UINT64 kControllerStatusRegister = kFchSpiControllerBase + 0x4C;
constexpr UINT64 kFifo = kFchSpiControllerBase + 0x80;
constexpr UINT8 kExecuteBit = 0x80;

// Every wait is a bounded count of readings one microsecond apart, and ends without a report.
constexpr UINTN kControllerIdleReadings = 255;
constexpr UINTN kCompletionReadings = 255;
constexpr UINTN kReadyReadings = 65535;
constexpr UINTN kSlowWriteReadings = 10000;
constexpr UINTN kSlowWriteReadingMicroseconds = 1000;

constexpr UINT8 kReadStatusOpcode = 0x05;  // fixed, whatever the command set says

// Byte Index of the address field, most significant first. A field wider than the 64-bit
// address has zeros in front.
UINT8 AddressByte(UINT64 Address, UINT8 AddressBytes, UINTN Index) {
  const UINTN Shift = 8 * (AddressBytes - 1 - Index);
  return Shift < 64 ? static_cast<UINT8>(Address >> Shift) : 0;
}

// The data bytes that follow the address, or 0 when TxCount holds no more than the address.
INT32 DataByteCount(UINT8 TxCount, UINT8 AddressBytes) {
  const INT32 Count = static_cast<INT32>(TxCount) - static_cast<INT32>(AddressBytes);
  return Count > 0 ? Count : 0;
}

// Polls the part's status through the given path until no write is in progress; FALSE when the
// write outlasted every reading.
BOOLEAN WaitForWriteCompletion(BOOLEAN (*Execute)(UINT8, UINT8, UINT8, UINT8, UINT64, UINT8*,
                                                  BOOLEAN)) {
  for (UINTN Reading = 0; Reading < kReadyReadings; Reading++) {
    UINT8 Status = 0;
    Execute(kReadStatusOpcode, 0, 1, 0, 0, &Status, 0);
    if ((Status & kWriteInProgress) == 0) {
      return TRUE;
    }
    StallOneMicrosecond();
  }
  return FALSE;
}

}  // namespace

extern "C" {

constinit PspSpiMailbox* gPspSpiMailbox = nullptr;

EFI_STATUS SpiExecuteCommand(UINT8 Opcode, UINT8 TxCount, UINT8 RxCount, UINT8 AddressBytes,
                             UINT64 Address, UINT8* Data, BOOLEAN WaitForReady) {
  const BOOLEAN Ready =
      gPspSpiMailbox != nullptr && gPspSpiMailbox->UsePsp != 0
          ? PspSpiExecute(Opcode, TxCount, RxCount, AddressBytes, Address, Data, WaitForReady)
          : FchSpiExecute(Opcode, TxCount, RxCount, AddressBytes, Address, Data, WaitForReady);
  return Ready ? EFI_SUCCESS : EFI_TIMEOUT;
}

EFI_STATUS SpiWaitForSlowWrite(VOID) {
  for (UINTN Reading = 0; Reading < kSlowWriteReadings; Reading++) {
    UINT8 Status = 0;
    SpiExecuteCommand(kReadStatusOpcode, 0, 1, 0, 0, &Status, 0);
    if ((Status & kWriteInProgress) == 0) {
      return EFI_SUCCESS;
    }
    for (UINTN Microsecond = 0; Microsecond < kSlowWriteReadingMicroseconds; Microsecond++) {
      StallOneMicrosecond();
    }
  }
  return EFI_TIMEOUT;
}

BOOLEAN FchSpiExecute(UINT8 Opcode, UINT8 TxCount, UINT8 RxCount, UINT8 AddressBytes,
                   UINT64 Address, UINT8* Data, BOOLEAN WaitForReady) {
  MmioWrite8(kOpcodeRegister, Opcode);
  MmioWrite8(kTxCountRegister, TxCount);
  MmioWrite8(kRxCountRegister, RxCount);
  for (UINTN Index = 0; Index < AddressBytes; Index++) {
    MmioWrite8(kFifo + Index, AddressByte(Address, AddressBytes, Index));
  }
  if (Data != nullptr) {
    const INT32 DataBytes = DataByteCount(TxCount, AddressBytes);
    for (INT32 Index = 0; Index < DataBytes; Index++) {
      MmioWrite8(kFifo + AddressBytes + Index, Data[Index]);
    }
  }

  // Start the command once the controller is idle; a controller that stays busy never gets it.
  for (UINTN Reading = 0; Reading < kControllerIdleReadings; Reading++) {
    if (static_cast<INT32>(MmioRead32(kControllerStatusRegister)) >= 0) {
      MmioWrite8(kExecuteRegister, MmioRead8(kExecuteRegister) | kExecuteBit);
      break;
    }
    StallOneMicrosecond();
  }
  for (UINTN Reading = 0; Reading < kCompletionReadings; Reading++) {
    if ((MmioRead8(kExecuteRegister) & kExecuteBit) == 0) {
      break;
    }
    StallOneMicrosecond();
  }

  const BOOLEAN Ready = WaitForReady == 1 ? WaitForWriteCompletion(FchSpiExecute) : TRUE;
  if (RxCount != 0 && Data != nullptr) {
    for (UINTN Index = 0; Index < RxCount; Index++) {
      Data[Index] = MmioRead8(kFifo + TxCount + Index);
    }
  }
  return Ready;
}

BOOLEAN PspSpiExecute(UINT8 Opcode, UINT8 TxCount, UINT8 RxCount, UINT8 AddressBytes,
                   UINT64 Address, UINT8* Data, BOOLEAN WaitForReady) {
  PspSpiCommandBuffer& Command = gPspSpiMailbox->CommandBuffer;
  // A command whose bytes would not fit the buffer is not handed over.
  const UINTN SentBytes = TxCount > AddressBytes ? TxCount : AddressBytes;
  if (SentBytes + RxCount > sizeof(Command.Data)) {
    return TRUE;
  }

  ZeroBytes(&Command, sizeof(Command));
  Command.Submit = 0;
  Command.Reserved1 = 1;
  Command.Opcode = Opcode;
  Command.TxCount = TxCount;
  Command.RxCount = RxCount;
  Command.Reserved4 = 1;
  for (UINTN Index = 0; Index < AddressBytes; Index++) {
    Command.Data[Index] = AddressByte(Address, AddressBytes, Index);
  }
  if (Data != nullptr) {
    MoveBytes(&Command.Data[AddressBytes], Data,
              static_cast<UINT64>(DataByteCount(TxCount, AddressBytes)));
  }

  Command.Submit = 1;
  const EFI_STATUS Status = gPspSpiMailbox->PspExecuteCommand();
  if (EFI_ERROR(Status)) {
    TRACE_POINT(80, "PspExecuteCommand error: %r\n", Status);
    return TRUE;
  }
  if ((Command.Result & 0xF) != 1) {
    TRACE_POINT(86, "PspExecuteCommand result: %x\n", static_cast<UINTN>(Command.Result));
    return TRUE;
  }

  const BOOLEAN Ready = WaitForReady == 1 ? WaitForWriteCompletion(PspSpiExecute) : TRUE;
  if (RxCount != 0 && Data != nullptr) {
    MoveBytes(Data, &Command.Data[TxCount], RxCount);
  }
  ZeroBytes(&Command, sizeof(Command));
  return Ready;
}

}  // extern "C"
