#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressingMode.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiUpperSegmentAccess.h"
#include "core/MemoryPrimitives.h"
#include "platform/Hardware.h"

namespace {

constexpr UINT32 kPieceBytes = 64;
constexpr UINT32 kProgramPageBytes = 256;
constexpr UINT32 kSmallBlock = 0x1000;
constexpr UINT32 kLargeBlock = 0x10000;
constexpr UINTN kAttempts = 3;

// The fixed 4-byte-address forms.
constexpr UINT8 kFourByteReadOpcode = 0x13;
constexpr UINT8 kFourByteProgramOpcode = 0x12;
constexpr UINT8 kFourByteSmallEraseOpcode = 0x21;
constexpr UINT8 kFourByteLargeEraseOpcode = 0xDC;
constexpr UINT8 kThreeByteLargeEraseOpcode = 0xD8;

// A command takes its 4-byte form when the part is larger than 16 MiB and the range it concerns
// ends beyond 16 MiB (32-bit sum).
bool UsesFourByteForm(UINT64 Start, UINT32 Length) {
  return gFlashPartDescriptor.Capacity > kSixteenMegabytes &&
         static_cast<UINT32>(Start + Length) > kSixteenMegabytes;
}

UINT8 AddressBytesFor(UINT8 Mode, bool FourByteForm) {
  return (Mode == kFourByteAddressing || FourByteForm) ? 4 : 3;
}

// How one command goes on the bus: its opcode and address bytes, and whether the part has to be
// opened for it (OpenUpperSegment gives the address bytes then).
struct CommandForm {
  UINT8 Opcode;
  UINT8 AddressBytes;
  bool OpensUpperSegment;
};

// A command whose 4-byte form applies takes the fixed 4-byte opcode where the part has it; on a
// part without it, the 3-byte-form opcode with 4 address bytes in 4-byte mode, and otherwise
// with the part opened for it.
CommandForm FormFor(UINT8 Mode, bool FourByteForm, UINT8 ThreeByteOpcode, UINT8 FourByteOpcode) {
  if (!FourByteForm) {
    return {ThreeByteOpcode, AddressBytesFor(Mode, false), false};
  }
  if (HasFourByteOpcode(FourByteOpcode)) {
    return {FourByteOpcode, 4, false};
  }
  if (Mode == kFourByteAddressing) {
    return {ThreeByteOpcode, 4, false};
  }
  return {ThreeByteOpcode, 0, true};
}

UINT32 Smaller(UINT32 First, UINT32 Second) { return First < Second ? First : Second; }

// What an erased piece reads.
constexpr UINT8 kErasedPiece[kPieceBytes] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

UINT64 LoadUnit(const UINT8* Bytes) {
  UINT64 Unit;
  __builtin_memcpy(&Unit, Bytes, sizeof(Unit));
  return Unit;
}

// A whole piece as four 16-byte quarters, each loaded at once: the common case has no loop to
// test and no sum of a pointer and a running index.
struct PieceQuarter {
  UINT8 Bytes[16];
};
struct WholePiece {
  PieceQuarter Quarters[kPieceBytes / sizeof(PieceQuarter)];
};
static_assert(sizeof(WholePiece) == kPieceBytes && alignof(WholePiece) == 1);
typedef UINT64 QuarterUnits __attribute__((vector_size(sizeof(PieceQuarter))));

QuarterUnits LoadQuarter(const PieceQuarter& Quarter) {
  QuarterUnits Units;
  __builtin_memcpy(&Units, &Quarter, sizeof(Units));
  return Units;
}

QuarterUnits QuarterDifferences(const WholePiece& Read, const WholePiece& Expected, UINTN Index) {
  return LoadQuarter(Read.Quarters[Index]) ^ LoadQuarter(Expected.Quarters[Index]);
}

bool WholePieceMatches(const UINT8* ReadBytes, const UINT8* ExpectedBytes) {
  const WholePiece& Read = *reinterpret_cast<const WholePiece*>(ReadBytes);
  const WholePiece& Expected = *reinterpret_cast<const WholePiece*>(ExpectedBytes);
  const QuarterUnits Differences =
      QuarterDifferences(Read, Expected, 0) | QuarterDifferences(Read, Expected, 1) |
      QuarterDifferences(Read, Expected, 2) | QuarterDifferences(Read, Expected, 3);
  return (Differences[0] | Differences[1]) == 0;
}

// Whether the Count bytes read equal the expected ones: their differences gathered eight bytes
// at a time, then the tail byte by byte, and tested once.
bool PieceMatches(const UINT8* Read, const UINT8* Expected, UINT32 Count) {
  constexpr UINT32 kUnit = sizeof(UINT64);
  if (Count == kPieceBytes) {
    return WholePieceMatches(Read, Expected);
  }
  UINT64 Differences = 0;
  const UINT32 Whole = Count - Count % kUnit;
  UINT32 Index = 0;
  for (; Index < Whole; Index += kUnit) {
    Differences |= LoadUnit(Read + Index) ^ LoadUnit(Expected + Index);
  }
  for (; Index < Count; Index++) {
    Differences |= static_cast<UINT8>(Read[Index] ^ Expected[Index]);
  }
  return Differences == 0;
}

VOID SendWriteEnable() {
  SpiExecuteCommand(gFlashPartDescriptor.CommandSet.WriteEnable.Opcode, 0, 0, 0, 0, nullptr, 0);
}

// The erase block at Address: 64 KiB where allowed, else 4 KiB, or the sector itself on a part
// whose sector erase covers less than 4 KiB (verifying 4 KiB after it would always fail).
UINT32 EraseBlockLength(UINT64 Address, UINT32 Remaining) {
  if (gBlockEraseUsable == 1 && (Address & 0xFFFF) == 0 && Remaining >= kLargeBlock) {
    return kLargeBlock;
  }
  const UINT32 SectorSize = gFlashPart->SectorSize;
  return SectorSize < kSmallBlock ? SectorSize : kSmallBlock;
}

UINT8 EraseOpcode(UINT32 Length, bool FourByteForm) {
  const SpiCommandSet& Commands = gFlashPartDescriptor.CommandSet;
  const UINT8 Opcode = (gFlashPart->SectorSize == kLargeBlock || Length == kLargeBlock)
                           ? Commands.BlockErase.Opcode
                           : Commands.SectorErase.Opcode;
  if (!FourByteForm) {
    return Opcode;
  }
  // A part whose erase is the 64 KiB-or-larger 0xD8 keeps that unit in its 4-byte form: its 4 KiB
  // erase 0x21 may not exist.
  const bool LargeUnit = Length == kLargeBlock || Opcode == kThreeByteLargeEraseOpcode;
  return LargeUnit ? kFourByteLargeEraseOpcode : kFourByteSmallEraseOpcode;
}

}  // namespace

extern "C" {

VOID EFIAPI PartRead(UINT64 Address, UINT8* Buffer, UINT32* Size, BOOLEAN Translate) {
  const UINT32 Total = *Size;
  UINT32 Done = 0;
  while (true) {
    const UINT64 At = Address + Done;
    UINT64 Mapped = At;
    const UINT8 Window = MapFlashAddress(&Mapped);
    if (Window != kInRom2Window && Window != kInRom3Window) {
      UINT32 Rest = Total - Done;
      SpiCommandRead(Translate == 1 ? ToSpiAddress(At) : At, Buffer + Done, &Rest);
      break;
    }
    // A window shows the flash in 16 MiB segments, and its next segment need not show the next
    // flash segment: an address that had to be mapped is copied up to its segment's end, and
    // the rest is mapped afresh.
    UINT32 Piece = Total - Done;
    if (Mapped != At) {
      Piece = Smaller(Piece, static_cast<UINT32>(kSixteenMegabytes - (Mapped & (kSixteenMegabytes - 1))));
    }
    if (Piece != 0 && reinterpret_cast<UINT64>(Buffer + Done) != Mapped) {
      MoveBytes(Buffer + Done, PhysicalAddressToPointer(Mapped), Piece);
    }
    Done += Piece;
    if (Done >= Total) break;
  }
  *Size = 0;
}

VOID SpiCommandRead(UINT64 Offset, UINT8* Buffer, UINT32* Size) {
  const UINT8 Mode = ActiveAddressMode();
  const UINT32 Total = *Size;
  const CommandForm Form =
      FormFor(Mode, UsesFourByteForm(Offset, Total), gFlashPartDescriptor.CommandSet.ReadData.Opcode,
              kFourByteReadOpcode);
  const UINT8 AddressBytes = Form.OpensUpperSegment ? OpenUpperSegment(Offset) : Form.AddressBytes;
  for (UINT32 Done = 0; Done < Total;) {
    const UINT32 Piece = Smaller(kPieceBytes, Total - Done);
    SpiExecuteCommand(Form.Opcode, AddressBytes, static_cast<UINT8>(Piece), AddressBytes,
                      Offset + Done, Buffer + Done, 0);
    Done += Piece;
  }
  if (Form.OpensUpperSegment) {
    CloseUpperSegment();
  }
  *Size = 0;
}

BOOLEAN VerifyFlashRange(UINT64 Address, const UINT8* Expected, UINT32 Size, BOOLEAN ReadFlash,
                         BOOLEAN Translate) {
  UINT8 Buffer[kPieceBytes];
  for (UINT32 Done = 0; Done < Size;) {
    ZeroBytes(Buffer, sizeof(Buffer));
    UINT32 Piece = Smaller(kPieceBytes, Size - Done);
    if (ReadFlash != 0) {
      UINT32 Remaining = Piece;
      PartRead(Address + Done, Buffer, &Remaining, Translate);
      Piece -= Remaining;
    } else {
      MoveBytes(Buffer, PhysicalAddressToPointer(Address + Done), Piece);
    }
    if (!PieceMatches(Buffer, Expected != nullptr ? Expected + Done : kErasedPiece, Piece)) {
      return FALSE;
    }
    Done += Piece;
  }
  return TRUE;
}

BOOLEAN EFIAPI PartEraseSector(UINT64 Address) {
  return EFI_ERROR(PartEraseRange(Address, 4096, TRUE)) ? FALSE : TRUE;
}

EFI_STATUS EFIAPI PartEraseRange(UINT64 Address, UINT32 Size, BOOLEAN Translate) {
  const UINT8 Mode = ActiveAddressMode();
  const UINT32 SectorSize = gFlashPart->SectorSize;
  if (Size % SectorSize != 0 || static_cast<UINT32>(Address) % SectorSize != 0) {
    return EFI_INVALID_PARAMETER;
  }
  const bool HasBlockErase = gFlashPartDescriptor.CommandSet.BlockErase.Opcode != kNoBlockErase;
  if (gBlockEraseUsable == 1 && !HasBlockErase) {
    gBlockEraseUsable = 0;
  }
  if (Size == 0) {
    return EFI_SUCCESS;
  }

  for (UINT32 Done = 0;;) {
    UINT32 Length = EraseBlockLength(Address, Size - Done);
    const UINT64 SpiAddress = Translate == 1 ? ToSpiAddress(Address) : Address;
    if (!VerifyFlashRange(Address, nullptr, Length, TRUE, Translate)) {
      const CommandForm Form = FormFor(Mode, UsesFourByteForm(SpiAddress, Length),
                                       EraseOpcode(Length, false), EraseOpcode(Length, true));
      if (!Form.OpensUpperSegment) {
        SendWriteEnable();
      }
      // A part still busy after the wait for ready reads as all ones, so an erase is verified
      // only once the part is ready. Sector and block erases may take seconds at their
      // datasheet maximums, longer than that wait: they are waited for on, and a part still
      // busy after the longer wait is given up.
      bool Erased = false;
      bool StillBusy = false;
      for (UINTN Attempt = 0; Attempt < kAttempts && !Erased; Attempt++) {
        UINT8 AddressBytes = Form.AddressBytes;
        if (Form.OpensUpperSegment) {
          // Opened for each attempt and closed before the read-back.
          AddressBytes = OpenUpperSegment(SpiAddress);
          SendWriteEnable();
        }
        StillBusy = EFI_ERROR(SpiExecuteCommand(Form.Opcode, AddressBytes, 0, AddressBytes,
                                                SpiAddress, nullptr, 1));
        // Refused for protection: another attempt would be refused too.
        const bool GiveUp = StillBusy && (ClearRefusedWrite() || EFI_ERROR(SpiWaitForSlowWrite()));
        if (Form.OpensUpperSegment) {
          CloseUpperSegment();
        }
        if (GiveUp) {
          break;
        }
        StillBusy = false;
        Erased = VerifyFlashRange(Address, nullptr, Length, TRUE, Translate);
      }
      if (!Erased) {
        // A part still erasing would ignore small erases too and read as blank.
        if (Length != kLargeBlock || StillBusy) {
          return EFI_DEVICE_ERROR;  // the blocks before this one stay erased
        }
        // Give up 64 KiB erases for good and redo this address in small blocks.
        gBlockEraseUsable = 0;
        Length = 0;
      }
    }
    Address += Length;
    Done += Length;
    if (Done >= Size) {
      return EFI_SUCCESS;
    }
  }
}

BOOLEAN EFIAPI PartProgram(UINT64 Address, const UINT8* Data, UINT32* Size, BOOLEAN Translate) {
  // A piece can never be longer than what the caller has left.
  if (*Size == 0) {
    return TRUE;
  }
  const UINT8 Mode = ActiveAddressMode();
  const UINT32 PageLeft = kProgramPageBytes - static_cast<UINT32>(Address & 0xFF);
  const UINT32 Piece = gFlashPartDescriptor.Part.PageSize == 1
                           ? 1
                           : Smaller(Smaller(kPieceBytes, *Size), PageLeft);

  for (UINTN Attempt = 0; Attempt < kAttempts; Attempt++) {
    // All-0xFF data is what an erased part already holds.
    if (VerifyFlashRange(reinterpret_cast<UINT64>(Data), nullptr, Piece, FALSE, FALSE)) {
      break;
    }
    const UINT64 SpiAddress = Translate == 1 ? ToSpiAddress(Address) : Address;
    const CommandForm Form = FormFor(Mode, UsesFourByteForm(SpiAddress, Piece),
                                     gFlashPartDescriptor.CommandSet.Program.Opcode,
                                     kFourByteProgramOpcode);
    const UINT8 AddressBytes =
        Form.OpensUpperSegment ? OpenUpperSegment(SpiAddress) : Form.AddressBytes;
    SendWriteEnable();
    // Nothing is received, so the command only reads the data.
    const EFI_STATUS Status =
        SpiExecuteCommand(Form.Opcode, static_cast<UINT8>(AddressBytes + Piece), 0, AddressBytes,
                          SpiAddress, const_cast<UINT8*>(Data), 1);
    if (Form.OpensUpperSegment) {
      CloseUpperSegment();
    }
    if (!EFI_ERROR(Status) && VerifyFlashRange(Address, Data, Piece, TRUE, Translate)) {
      break;
    }
    if ((EFI_ERROR(Status) && ClearRefusedWrite()) || Attempt + 1 == kAttempts) {
      return FALSE;
    }
  }
  *Size -= Piece;
  return TRUE;
}

}  // extern "C"
