// 3- and 4-byte addressing of parts larger than 16 MiB: reading the part's current mode, switching
// it, and the set-up after identification that matches the mode to the flash windows.
#pragma once

#include "platform/Uefi.h"

inline constexpr UINT8 kThreeByteAddressing = 3;
inline constexpr UINT8 kFourByteAddressing = 4;

extern "C" {

// The mode the start-up left the part in: 4 once it entered 4-byte addressing, 3 at load.
extern UINT8 gStartupAddressMode;

// 4 when the part identified by Id (in the form of JedecId) takes 4-byte addresses, else 3; a
// part without a register that shows it is in the mode the start-up left it in.
UINT8 GetAddressMode(UINT32 Id);
// Switches a part larger than 16 MiB to Mode 3 or 4; TRUE when a command was sent.
BOOLEAN SetAddressMode(UINT16 IdWord, UINT8 Mode);
// 4-byte addressing with the ROM3 window, 3-byte without it.
VOID SetupFlashAddressing(VOID);
// The mode the data operations use: the part's own for a known part larger than 16 MiB, else 3.
UINT8 ActiveAddressMode(VOID);

}  // extern "C"
