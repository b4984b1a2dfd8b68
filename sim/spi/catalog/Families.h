// Building blocks of the vendor tables: units, and the erase sets, protection layouts and
// mode registers that the parts of several vendors share. A vendor's own shapes stay in its
// table.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"

namespace lvdsdxe::sim::catalog {

inline constexpr uint32_t KiB = 1024;
inline constexpr uint32_t MiB = 1024 * KiB;
inline constexpr uint64_t us = 1000;
inline constexpr uint64_t ms = 1000 * us;

// kStd: 4 KiB sectors, 32 and 64 KiB blocks, the whole part; kStd4 adds the 4-byte-address
// forms of parts above 16 MiB.
inline const std::vector<EraseCommand> kStd = {
    {0x20, 4 * KiB, EraseAddressing::kCurrentMode, 45 * ms},
    {0x52, 32 * KiB, EraseAddressing::kCurrentMode, 120 * ms},
    {0xD8, 64 * KiB, EraseAddressing::kCurrentMode, 150 * ms},
    {0x60, 0, EraseAddressing::kNone, 40'000 * ms},
    {0xC7, 0, EraseAddressing::kNone, 40'000 * ms}};
inline const std::vector<EraseCommand> kStd4 = [] {
  auto erase = kStd;
  erase.push_back({0x21, 4 * KiB, EraseAddressing::kFourByte, 45 * ms});
  erase.push_back({0xDC, 64 * KiB, EraseAddressing::kFourByte, 150 * ms});
  return erase;
}();
// Parts with 64 KiB sectors only (no 4 KiB erase).
inline const std::vector<EraseCommand> kSector64 = {
    {0xD8, 64 * KiB, EraseAddressing::kCurrentMode, 600 * ms},
    {0x60, 0, EraseAddressing::kNone, 60'000 * ms},
    {0xC7, 0, EraseAddressing::kNone, 60'000 * ms}};

// Block protection: BP2-0 in bits 2-4 with TB in bit 5, or BP3-0 in bits 2-5 (TB where the
// part has one).
constexpr BlockProtect Bp3(uint32_t unit) { return {.bits = 0x1C, .bottom_bit = 0x20, .unit = unit}; }
constexpr BlockProtect Bp4(uint32_t unit, uint16_t bottom = 0) { return {.bits = 0x3C, .bottom_bit = bottom, .unit = unit}; }

// Registers that show 4-byte addressing.
inline constexpr AddressModeRegister kSr3Ads = {0x15, 0x01};      // Winbond, XMC status register 3
inline constexpr AddressModeRegister kBankExtAdd = {0x16, 0x80};  // ISSI, XMC, Spansion bank register
inline constexpr AddressModeRegister kFlagStatus = {0x70, 0x01};  // Micron flag status register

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
