#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartSelector.h"

namespace {

constexpr UINT8 kDefaultMask = 0x1C;  // bits 2-4
constexpr UINT8 kSstManufacturer = 0xBF;

// Parts whose block-protection bits differ from bits 2-4. The first row that selects the part
// applies; parts below MinimumCapacity keep the default mask. The status write clears the mask
// and AlsoCleared. While the LockBit is set the part ignores what the write does to the
// protection, so a write of its own clears that bit first.
struct ProtectionRule {
  PartSelector Parts;
  UINT8 Mask;
  UINT32 MinimumCapacity;
  UINT8 AlsoCleared = 0;
  UINT8 LockBit = 0;
};

constexpr ProtectionRule kProtectionRules[] = {
    {{0x1F, {0x321F, 0x421F, 0x431F}}, 0x1C, 0},  // Adesto AT25SF/SL: BP2-0, unlike the Atmel parts
    // Atmel AT25DF/AT26DF: bits 3-2 show the sectors' protection; only a write with bits 5-2
    // all 0 unprotects them (global unprotect), so the read-only pin bit 4 is written as 0.
    // SPRL (bit 7) locks the sectors' protection; the part clears it while WP# is high.
    {{0x1F, {}}, 0x0C, 0, 0x30, 0x80},
    {{0x01, {0x6001}}, 0x3C, 0},  // Spansion S25FL-L: BP3-0 in bits 2-5, TB in bit 6
    // EON EN25Q/S/QH/SX: bit 5 beside BP2-0 (BP3, or top/bottom on the QH); clearing it with
    // BP2-0 unprotects either way.
    {{0x1C, {0x301C, 0x381C, 0x701C, 0x781C}}, 0x3C, 0},
    {{0x20, {0x4120}}, 0x3C, 0x2000000},  // XMC XM25QU256C: BP3-0 in bits 2-5, TB in bit 6
    {{0x20, {0x3820, 0x4320}}, 0x3C, 0},
    {{0x20, {0x5020}}, 0x3C, 0x800000},
    {{0x20, {0x6020, 0x7020}}, 0x3C, 0},
    {{0x20, {0xBA20, 0xBB20}}, 0x5C, 0},  // Micron N25Q/MT25Q: BP3 in bit 6, beside TB in bit 5
    {{0x9D, {0x609D, 0x709D}}, 0x3C, 0},
    {{0x7F, {0x9D7F}}, 0x3C, 0},  // PMC Pm25LQ: BP3-0 in bits 2-5 (bit 5 unused on the Pm25LV)
    {{0xBF, {0x25BF}}, 0x3C, 0},  // SST 25VF: BP3-0 in bits 2-5 as the part has them
    {{0xC2, {0x20C2}}, 0x3C, 0x400000},
    {{0xC2, {0x24C2, 0x25C2, 0x28C2, 0x75C2}}, 0x3C, 0},
    {{0xC2, {0x5EC2, 0x76C2}}, 0x3C, 0},  // MX25L3235D, MX77: BP3-0 in bits 2-5
    {{0xC8, {0x40C8, 0x60C8, 0x67C8}}, 0x7C, 0},
    // GD25B/GD55 from 32 MiB: BP3-0 in bits 2-5; bit 6 (TB, or QE on some) is left alone.
    {{0xC8, {0x47C8, 0x65C8}}, 0x3C, 0x2000000},
    {{0xEF, {0x40EF, 0x60EF, 0x70EF, 0x80EF}}, 0x3C, 0x2000000},
    {{0xEF, {0x71EF}}, 0x3C, 0},  // W25M512JV: two W25Q256JV dies, BP3-0 in bits 2-5 as theirs
};

// Parts that power up with every block locked in a block-protection register of their own, and
// the opcode that unlocks them all once write-enabled.
struct GlobalUnlock {
  UINT16 IdWord;
  UINT8 Opcode;
};

constexpr GlobalUnlock kGlobalUnlocks[] = {
    {0x26BF, 0x98},  // SST 26VF
};

// Spansion S25FL-S/FS-S and S25FL-P: a program or erase into a protected sector sets P_ERR or
// E_ERR (status bits 6/5) and keeps write-in-progress set until Clear Status (0x30).
constexpr PartSelector kRefusedWriteHoldsBusy = {0x01, {0x0201, 0x2001}};
constexpr UINT8 kWriteErrorBits = 0x60;
constexpr UINT8 kClearStatusOpcode = 0x30;

UINT8 ReadStatusRegister() {
  UINT8 Status = 0;
  SpiExecuteCommand(gFlashPartDescriptor.CommandSet.ReadStatus.Opcode, 0, 1, 0, 0, &Status, 0);
  return Status;
}

const ProtectionRule* FindProtectionRule() {
  for (const ProtectionRule& Rule : kProtectionRules) {
    if (SelectsPart(Rule.Parts, gFlashPartDescriptor.JedecId)) {
      return &Rule;
    }
  }
  return nullptr;
}

void WriteStatusRegister(UINT8 Status) {
  const SpiCommandSet& Commands = gFlashPartDescriptor.CommandSet;
  const UINT8 Enable = static_cast<UINT8>(gFlashPartDescriptor.JedecId) == kSstManufacturer
                           ? Commands.EnableWriteStatus.Opcode
                           : Commands.WriteEnable.Opcode;
  SpiExecuteCommand(Enable, 0, 0, 0, 0, nullptr, 0);
  // Status writes take up to hundreds of milliseconds on some parts, longer than one wait.
  if (EFI_ERROR(SpiExecuteCommand(Commands.WriteStatus.Opcode, 1, 0, 0, 0, &Status, 1))) {
    SpiWaitForSlowWrite();
  }
}

void ClearStatusProtection() {
  const UINT8 Mask = BlockProtectionMask();
  if ((ReadStatusRegister() & Mask) == 0) {
    return;
  }
  const ProtectionRule* Rule = FindProtectionRule();
  const UINT8 Cleared = static_cast<UINT8>(Mask | (Rule != nullptr ? Rule->AlsoCleared : 0));
  const UINT8 Lock = Rule != nullptr ? Rule->LockBit : 0;
  const UINT8 Status = static_cast<UINT8>(ReadStatusRegister() & ~Cleared);
  if ((Status & Lock) != 0) {
    WriteStatusRegister(static_cast<UINT8>(Status & ~Lock));
  }
  WriteStatusRegister(static_cast<UINT8>(Status & ~Lock));
}

void UnlockAllBlocks() {
  const UINT16 IdWord = static_cast<UINT16>(gFlashPartDescriptor.JedecId);
  for (const GlobalUnlock& Unlock : kGlobalUnlocks) {
    if (Unlock.IdWord == IdWord) {
      SpiExecuteCommand(gFlashPartDescriptor.CommandSet.WriteEnable.Opcode, 0, 0, 0, 0, nullptr, 0);
      SpiExecuteCommand(Unlock.Opcode, 0, 0, 0, 0, nullptr, 0);
    }
  }
}

}  // namespace

extern "C" {

UINT8 BlockProtectionMask(VOID) {
  const ProtectionRule* Rule = FindProtectionRule();
  return Rule != nullptr && gFlashPartDescriptor.Capacity >= Rule->MinimumCapacity ? Rule->Mask
                                                                                   : kDefaultMask;
}

VOID EFIAPI PartUnprotect(VOID) {
  ClearStatusProtection();
  UnlockAllBlocks();
}

VOID EFIAPI PartProtect(VOID) {}

BOOLEAN ClearRefusedWrite(VOID) {
  if (!SelectsPart(kRefusedWriteHoldsBusy, gFlashPartDescriptor.JedecId) ||
      (ReadStatusRegister() & kWriteErrorBits) == 0) {
    return FALSE;
  }
  // Clear Status leaves a write that is still running alone; a refused one ends with it.
  SpiExecuteCommand(kClearStatusOpcode, 0, 0, 0, 0, nullptr, 0);
  return (ReadStatusRegister() & kWriteInProgress) == 0;
}

}  // extern "C"
