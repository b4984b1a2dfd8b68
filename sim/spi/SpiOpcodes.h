// Every SPI NOR opcode and register bit that the simulator's side uses: the simulated part that
// decodes them, the host layer (SpiNorHost) that sends them for the platform's flash service and
// the tool's flash programmer, and the tools that read command logs. The values are the parts' datasheets' (source beside each
// group); nothing here comes from the firmware's headers. Opcodes whose value differs from part
// to part (erase, 4-byte mode entry and exit, register reads, global unlock) are catalogue
// columns (FlashPartDatasheet), not constants.
#pragma once

#include <cstdint>

namespace lvdsdxe::sim::spi_opcode {

// Commands of every part: the instruction set tables of the catalogue's datasheets (Winbond
// W25Q128JV, Macronix MX25L12835F, GigaDevice GD25Q128C and the others alike).
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kProgram = 0x02;  // page program, address in the current addressing mode
constexpr uint8_t kRead = 0x03;     // read, address in the current addressing mode
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;  // status register 1
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kReadManufacturerId = 0x90;  // manufacturer and device id after an address
constexpr uint8_t kReadJedecId = 0x9F;
constexpr uint8_t kReleasePowerDown = 0xAB;  // also answers the device id
constexpr uint8_t kDeepPowerDown = 0xB9;

// 4-byte addressing: read and program with a 4-byte address whatever the mode (W25Q256JV,
// MX25L25645G, S25FL256S), and the usual mode entry and exit (W25Q256JV, MX25L25635E); parts
// that use other opcodes name them in their catalogue row.
constexpr uint8_t kProgram4 = 0x12;
constexpr uint8_t kRead4 = 0x13;
// SFDP (JESD216): three address bytes and eight dummy clocks whatever the addressing mode
// (Linux sfdp.c, flashrom sfdp.c).
constexpr uint8_t kReadSfdp = 0x5A;
constexpr uint8_t kEnter4ByteMode = 0xB7;
constexpr uint8_t kExit4ByteMode = 0xE9;
// W25Q256FV: the extended address register, address bits 24-31 of 3-byte commands; its write
// needs write enable.
constexpr uint8_t kWriteExtendedAddress = 0xC5;
constexpr uint8_t kReadExtendedAddress = 0xC8;

// Family commands.
constexpr uint8_t kEnableWriteStatus = 0x50;  // SST 25VF/25LF: arms the next status write
constexpr uint8_t kClearFlagStatus = 0x50;    // Micron N25Q/MT25Q (MT25QL256 datasheet)
constexpr uint8_t kReadFlagStatus = 0x70;     // Micron N25Q/MT25Q (MT25QL256 datasheet)
constexpr uint8_t kClearStatus = 0x30;        // Spansion S25FL-S: clears P_ERR and E_ERR
constexpr uint8_t kProtectSector = 0x36;      // Atmel AT25DF/AT26DF (AT25DF081 datasheet)
constexpr uint8_t kUnprotectSector = 0x39;
constexpr uint8_t kReadSectorProtection = 0x3C;
// SST 26VF block protection register (SST26VF064B datasheet DS20005119, instruction table; one
// source): RBPR reads it, WBPR writes it after write enable, LBPR locks it down (WBPR and ULBPR
// then ignored) until the next power-up; the global unlock ULBPR is the catalogue's column.
constexpr uint8_t kReadBlockProtection = 0x72;
constexpr uint8_t kWriteBlockProtection = 0x42;
constexpr uint8_t kLockBlockProtection = 0x8D;
constexpr uint8_t kDieSelect = 0xC2;  // Winbond W25M stacked dies: software die select
// Spansion S25FL-S bank register (flashrom chips/spansion.c FEATURE_4BA_EAR_1716; Linux core).
constexpr uint8_t kReadBankRegister = 0x16;
constexpr uint8_t kWriteBankRegister = 0x17;
constexpr uint8_t kBankExtendedAddressing = 0x80;  // EXTADD
constexpr uint8_t kBankAddressBits = 0x03;         // BA24, BA25
// Cypress S25FS-S Read and Write Any Register (Linux spansion.c SPINOR_OP_RD_ANY_REG,
// WR_ANY_REG); their address takes the current addressing mode's bytes.
constexpr uint8_t kReadAnyRegister = 0x65;
constexpr uint8_t kWriteAnyRegister = 0x71;
constexpr uint32_t kStatusRegister1Volatile = 0x800000;   // SR1V
constexpr uint32_t kConfigRegister2Volatile = 0x800003;   // CR2V; uncertain: Linux gives it for FS-T/HL-T
constexpr uint8_t kConfig2AddressLength = 0x80;           // CR2V bit 7: 4-byte addresses

// Status register 1, every part.
constexpr uint8_t kBusy = 0x01;  // WIP: write in progress
constexpr uint8_t kWriteEnableLatch = 0x02;
// Spansion S25FL-S/FS-S status register 1: a refused or failed program or erase; the part
// stays busy until Clear Status.
constexpr uint8_t kSpansionProgramError = 0x40;  // P_ERR
constexpr uint8_t kSpansionEraseError = 0x20;    // E_ERR
constexpr uint8_t kSpansionErrors = kSpansionProgramError | kSpansionEraseError;
// Atmel AT25DF/AT26DF status register 1 (AT25DF081 datasheet, status register table): SPRL
// (bit 7) locks the sector protection; WPP (bit 4) reads 1 while WP# is high; SWP (bits 3-2)
// shows whether no sector, some or all sectors are protected. A status write with bits 5-2 all
// 0 or all 1 unprotects or protects every sector.
constexpr uint8_t kAtmelSprl = 0x80;
constexpr uint8_t kAtmelWpPinHigh = 0x10;
constexpr uint8_t kAtmelSwpBits = 0x0C;
constexpr uint8_t kAtmelSomeProtected = 0x04;
constexpr uint8_t kAtmelAllProtected = 0x0C;
constexpr uint8_t kAtmelGlobalProtectBits = 0x3C;
// What Read Sector Protection (0x3C) answers for a protected and an unprotected sector.
constexpr uint8_t kAtmelSectorProtected = 0xFF;
constexpr uint8_t kAtmelSectorUnprotected = 0x00;

// Micron flag status register (0x70; MT25QL256 datasheet, flag status register table).
constexpr uint8_t kFlagReady = 0x80;
constexpr uint8_t kFlagEraseError = 0x20;
constexpr uint8_t kFlagProgramError = 0x10;
constexpr uint8_t kFlagProtectionError = 0x02;
constexpr uint8_t kFlagErrors = kFlagEraseError | kFlagProgramError | kFlagProtectionError;
// 4-byte addressing mode; uncertain: one weak source (an EPCQL512 reading 0x83 after a
// protection error).
constexpr uint8_t kFlagFourByte = 0x01;

}  // namespace lvdsdxe::sim::spi_opcode
