#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressingMode.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartSelector.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiUpperSegmentAccess.h"

namespace {

constexpr UINT8 kEnterFourByteOpcode = 0xB7;
constexpr UINT8 kExitFourByteOpcode = 0xE9;
constexpr UINT8 kExitFourByteAlternateOpcode = 0x29;

// The byte that shows the addressing mode and its bit. The first row that selects the part
// applies; parts no row selects are in the mode the start-up left them in.
struct AddressModeProbe {
  PartSelector Parts;
  UINT8 Opcode;
  UINT8 Bit;
};

constexpr AddressModeProbe kAddressModeProbes[] = {
    {{0x20, {0x4120, 0x4320}}, 0x15, 0x01},
    {{0x20, {0x6020, 0x7020}}, 0x16, 0x80},
    {{0x20, {}}, 0x70, 0x01},
    {{0x9D, {}}, 0x16, 0x80},
    {{0xC2, {}}, 0x15, 0x20},
    {{0xC8, {0x40C8, 0x65C8}}, 0x35, 0x01},
    {{0xC8, {0x60C8}}, 0x15, 0x08},
    {{0xC8, {}}, 0x70, 0x01},
    {{0xEF, {}}, 0x15, 0x01},
};

// Micron N25Q/MT25Q take 0xB7 and 0xE9 only while the write-enable latch is set; the latch is
// cleared again after the switch, as the part leaves it set.
constexpr PartSelector kModeSwitchAfterWriteEnable = {0x20, {0xBA20, 0xBB20}};
constexpr UINT8 kWriteEnableOpcode = 0x06;
constexpr UINT8 kWriteDisableOpcode = 0x04;

void SendModeSwitch(UINT16 IdWord, UINT8 Opcode) {
  const bool WriteEnabled = SelectsPart(kModeSwitchAfterWriteEnable, IdWord);
  if (WriteEnabled) {
    SpiExecuteCommand(kWriteEnableOpcode, 0, 0, 0, 0, nullptr, 0);
  }
  SpiExecuteCommand(Opcode, 0, 0, 0, 0, nullptr, 0);
  if (WriteEnabled) {
    SpiExecuteCommand(kWriteDisableOpcode, 0, 0, 0, 0, nullptr, 0);
  }
}

bool LargerThanSixteenMegabytes() { return gFlashPartDescriptor.Capacity > kSixteenMegabytes; }

// No mode register of these parts reads all ones: that is the bus of a part without it.
constexpr UINT8 kNoRegister = 0xFF;

// S25FL-S and S25FS-S share id word 0x0201. FS-S enters 4-byte mode with 0xB7; FL-S has no such
// command (only its bank register's EXTADD bit) and stays in 3-byte mode. The sixth byte of the
// identification, the family, tells them apart: 0x81 for FS-S.
constexpr UINT16 kSpansionSIdWord = 0x0201;
constexpr UINT8 kFamilyIndex = 5;
static_assert(kFamilyIndex < kLongIdBytes);
constexpr UINT8 kFsSFamily = 0x81;

bool TakesEnterFourByte(UINT16 IdWord) {
  if (IdWord != kSpansionSIdWord) {
    return true;
  }
  return ReadLongFlashId(gFlashPartDescriptor.CommandSet.ReadId.Opcode)[kFamilyIndex] == kFsSFamily;
}

}  // namespace

extern "C" {

constinit UINT8 gStartupAddressMode = kThreeByteAddressing;

UINT8 GetAddressMode(UINT32 Id) {
  for (const AddressModeProbe& Probe : kAddressModeProbes) {
    if (SelectsPart(Probe.Parts, Id)) {
      UINT8 Value = 0;
      SpiExecuteCommand(Probe.Opcode, 0, 1, 0, 0, &Value, 0);
      if (Value == kNoRegister) {
        return gStartupAddressMode;
      }
      return (Value & Probe.Bit) != 0 ? kFourByteAddressing : kThreeByteAddressing;
    }
  }
  return gStartupAddressMode;
}

BOOLEAN SetAddressMode(UINT16 IdWord, UINT8 Mode) {
  if (!LargerThanSixteenMegabytes()) {
    return FALSE;
  }
  UINT8 Opcode;
  if (Mode == kThreeByteAddressing) {
    const bool Alternate = (IdWord & 0xFF) == 0x9D || IdWord == 0x6020 || IdWord == 0x7020;
    Opcode = Alternate ? kExitFourByteAlternateOpcode : kExitFourByteOpcode;
  } else if (Mode == kFourByteAddressing) {
    Opcode = kEnterFourByteOpcode;
  } else {
    return FALSE;
  }
  SendModeSwitch(IdWord, Opcode);
  return TRUE;
}

VOID SetupFlashAddressing(VOID) {
  const UINT16 IdWord = gFlashIdWord;
  ChooseUpperSegmentAccess();
  if (!DetectRom3Window()) {
    // Without the ROM3 window only the 16 MiB window and 3-byte commands reach the part.
    if (SetAddressMode(IdWord, kThreeByteAddressing)) {
      ClearExtendedAddressAfterExit();
    }
  } else if (LargerThanSixteenMegabytes()) {
    SendModeSwitch(IdWord, kEnterFourByteOpcode);
    if (TakesEnterFourByte(IdWord)) {
      gStartupAddressMode = kFourByteAddressing;
    }
  }
}

UINT8 ActiveAddressMode(VOID) {
  if (gFlashPartDescriptor.JedecId != 0 && LargerThanSixteenMegabytes()) {
    return GetAddressMode(gFlashPartDescriptor.JedecId);
  }
  return kThreeByteAddressing;
}

}  // extern "C"
