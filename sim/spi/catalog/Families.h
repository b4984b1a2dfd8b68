// Building blocks of the vendor tables: units, datasheet times, erase and protection helpers
// that several vendors use, and the series from which most rows are made (a series states what
// its parts share; a row adds its name, id and size).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim::catalog {

inline constexpr uint32_t KiB = 1024;
inline constexpr uint32_t MiB = 1024 * KiB;
inline constexpr uint64_t us = 1000;
inline constexpr uint64_t ms = 1000 * us;
inline constexpr uint64_t s = 1000 * ms;

// A datasheet time: typical and maximum.
struct Time {
  uint64_t typical = 0;
  uint64_t max = 0;
};

// A time given per MiB, for a part of this size.
constexpr Time Scaled(Time per_mib, uint32_t capacity) {
  return {per_mib.typical * capacity / MiB, per_mib.max * capacity / MiB};
}

EraseCommand Erase(uint8_t opcode, uint32_t size, Time time,
                   EraseAddressing addressing = EraseAddressing::kCurrentMode);
EraseCommand ChipErase(uint8_t opcode, Time time);
// The 4-byte-address forms 0x21 and 0xDC of the set's 0x20 and 0xD8, for parts above 16 MiB.
std::vector<EraseCommand> With4ByteErase(std::vector<EraseCommand> erase);
// A part above 16 MiB that knows none of the 4-byte opcodes (0x13, 0x12, 0x21, 0xDC) and
// reaches its upper half only in 4-byte mode.
FlashPartDatasheet Without4ByteOpcodes(FlashPartDatasheet row);

// Block protection: BP2-0 in bits 2-4 with TB in bit 5; BP3-0 in bits 2-5 (TB where given).
constexpr BlockProtect Bp3(uint32_t unit) { return {.bits = 0x1C, .bottom_bit = 0x20, .unit = unit}; }
constexpr BlockProtect Bp4(uint32_t unit, uint16_t bottom = 0) { return {.bits = 0x3C, .bottom_bit = bottom, .unit = unit}; }
// BP2-0 whose value 1 protects 1/64 of the part (64 KiB at least): Winbond-style parts to 16 MiB.
constexpr BlockProtect Bp3Sixtyfourth(uint32_t capacity) { return Bp3(capacity / 64 > 64 * KiB ? capacity / 64 : 64 * KiB); }

// Registers that show 4-byte addressing.
inline constexpr AddressModeRegister kSr3Ads = {0x15, 0x01};      // Winbond, XMC status register 3
inline constexpr AddressModeRegister kBankExtAdd = {0x16, 0x80};  // ISSI, XMC, Spansion bank register
inline constexpr AddressModeRegister kFlagStatus = {0x70, 0x01};  // Micron flag status register

// What the parts of one series share.
struct Series {
  uint8_t manufacturer = 0;
  // Erase times; a zero typical time: the series has no such erase.
  Time sector{};                     // 4 KiB, 0x20
  Time block32{};                    // 0x52, of block52_size
  uint32_t block52_size = 32 * KiB;  // 64 KiB on some older parts: another opcode of 0xD8's erase
  Time block64{};                    // 64 KiB, 0xD8
  Time chip_per_mib{};               // whole part, 0x60 and 0xC7: the figures scale with the size
  Time program{};                    // page program
  Time status_write{};
  BlockProtect (*protect)(uint32_t capacity) = Bp3Sixtyfourth;
  // The status word: bits the status write changes, registers it takes, the second register's
  // read, and how a refused program or erase shows.
  uint16_t status_writable = 0xFC;
  uint8_t status_registers = 1;
  uint8_t read_register2 = 0;
  WriteErrorReport write_error_report = WriteErrorReport::kNone;
  // Parts above 16 MiB: the 4-byte opcodes (0x13, 0x12, 0x21, 0xDC), 4-byte mode and the
  // register that shows it.
  AddressModeRegister mode_register{};
  uint8_t enter_4byte = 0xB7;
  uint8_t exit_4byte = 0xE9;
  bool mode_switch_needs_write_enable = false;
};

// The times of the common 3 V parts, after the W25Q128JV datasheet (tPP 0.4/3 ms, tSE
// 45/400 ms, tBE1 120/1600 ms, tBE2 150/2000 ms, tCE 40/200 s at 16 MiB, tW 10/15 ms): for the
// parts whose own datasheet figures the catalogue does not hold.
inline constexpr Series kCommonTimes = {
    .sector = {45 * ms, 400 * ms},
    .block32 = {120 * ms, 1600 * ms},
    .block64 = {150 * ms, 2000 * ms},
    .chip_per_mib = {2500 * ms, 12'500 * ms},
    .program = {400 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};

constexpr Series OfManufacturer(Series series, uint8_t manufacturer) {
  series.manufacturer = manufacturer;
  return series;
}

// One part of a series; 0x90 answers the manufacturer and log2 of the size - 1.
struct SeriesPart {
  std::string name;
  uint8_t memory_type = 0;
  uint32_t capacity = 0;
  uint8_t capacity_code = 0;  // third byte of the 0x9F answer; 0: log2 of the capacity
};

FlashPartDatasheet Part(const Series& series, const SeriesPart& part);
std::vector<FlashPartDatasheet> Parts(const Series& series, std::initializer_list<SeriesPart> parts);
void Append(std::vector<FlashPartDatasheet>& rows, std::vector<FlashPartDatasheet> more);

// The vendor tables, one file each.
std::vector<FlashPartDatasheet> WinbondParts();
std::vector<FlashPartDatasheet> SpansionParts();
std::vector<FlashPartDatasheet> XtxParts();
std::vector<FlashPartDatasheet> EonParts();
std::vector<FlashPartDatasheet> XmcParts();
std::vector<FlashPartDatasheet> MicronParts();
std::vector<FlashPartDatasheet> AmicParts();
std::vector<FlashPartDatasheet> PmcParts();
std::vector<FlashPartDatasheet> PuyaParts();
std::vector<FlashPartDatasheet> EsmtParts();
std::vector<FlashPartDatasheet> IssiParts();
std::vector<FlashPartDatasheet> FudanParts();
std::vector<FlashPartDatasheet> MacronixParts();
std::vector<FlashPartDatasheet> GigaDeviceParts();
std::vector<FlashPartDatasheet> FidelixParts();
std::vector<FlashPartDatasheet> IntelParts();
std::vector<FlashPartDatasheet> AtmelParts();
std::vector<FlashPartDatasheet> SstParts();

}  // namespace lvdsdxe::sim::catalog
