// How a part larger than 16 MiB is reached above 16 MiB while it takes 3-byte addresses: by the
// fixed 4-byte-address opcodes, or, on the parts that lack some of them, through the extended
// address register or a 4-byte mode entered for one command. The parts are told apart by what
// they answer, read without changing anything.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINT8 kUpperByFourByteOpcodes = 0;       // 0x13, 0x12, 0x21, 0xDC
inline constexpr UINT8 kUpperByExtendedAddress = 1;      // 0x13 only; writes through 0xC5
inline constexpr UINT8 kUpperByFourByteModeOnly = 2;     // none of them; 0xB7 ... 0xE9

extern "C" {

extern UINT8 gUpperSegmentAccess;  // one of the values above; the 4-byte opcodes at load

// Chooses the access for the identified part, reading its SFDP where its id is shared by parts
// that differ.
VOID ChooseUpperSegmentAccess(VOID);
// After the part left 4-byte mode: the extended address register that leaving set is cleared.
VOID ClearExtendedAddressAfterExit(VOID);
// Whether the part has this fixed 4-byte-address opcode.
BOOLEAN HasFourByteOpcode(UINT8 FourByteOpcode);
// Before a 3-byte-form command at flash offset Offset above 16 MiB on a part in 3-byte mode that
// lacks the 4-byte form: makes the command reach Offset and returns its address bytes.
UINT8 OpenUpperSegment(UINT64 Offset);
// After that command: the part as OpenUpperSegment found it.
VOID CloseUpperSegment(VOID);

}  // extern "C"
