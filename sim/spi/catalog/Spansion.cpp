// Spansion, Cypress and Infineon parts, after their datasheets. The S25FL-K/L answer 0x9F
// with 01, the memory type and log2 of the size; the S25FL-P/S/FS-S with 01 02 (or 01 20 at
// 16 MiB) and a code one power of two below the size up to 8 MiB.
#include <bit>

#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// S25FL-K: times of the S25FL116K datasheet (tPP 0.7/3 ms, tSE 45/400 ms, tBE32 120/800 ms,
// tBE 150/1000 ms, tCE per MiB 3.5/10 s, tW 10/15 ms); Winbond-style status register.
constexpr Series kK = {
    .manufacturer = 0x01,
    .sector = {45 * ms, 400 * ms},
    .block32 = {120 * ms, 800 * ms},
    .block64 = {150 * ms, 1000 * ms},
    .chip_per_mib = {3500 * ms, 10'000 * ms},
    .program = {700 * us, 3 * ms},
    .status_write = {10 * ms, 15 * ms},
};
// S25FL-L: BP3-0 in bits 2-5 with TB in bit 6. It enters 4-byte addressing with 0xB7; how it
// leaves it is uncertain (flashrom assumes 0xE9, 0xB8 is the SEMPER exit): the model takes only
// 0xB8, so a firmware that counts on 0xE9 shows. No register that shows the mode is in the
// sources. Times
// of the S25FL128L datasheet (tPP 0.45/1.35 ms, tSE 50/450 ms, tBE32 150/1000 ms, tBE
// 250/1500 ms, tCE 55/150 s at 16 MiB); tW 2/50 ms is the family's figure.
BlockProtect SpansionLProtect(uint32_t) { return Bp4(64 * KiB, 0x40); }
constexpr Series kL = {
    .manufacturer = 0x01,
    .sector = {50 * ms, 450 * ms},
    .block32 = {150 * ms, 1000 * ms},
    .block64 = {250 * ms, 1500 * ms},
    .chip_per_mib = {3500 * ms, 9500 * ms},
    .program = {450 * us, 1350 * us},
    .status_write = {2 * ms, 50 * ms},
    .protect = SpansionLProtect,
    .exit_4byte = 0xB8,
};

using enum EraseAddressing;

// S25FL-P/S (64 KiB sectors; their 4 KiB erase reaches only parameter sectors and is not
// modelled): tPP 0.25/1.5 ms, sector erase 0.5/2 s, tW 50/200 ms (S25FL129P datasheet).
FlashPartDatasheet Uniform(std::string name, uint8_t type, uint8_t code, uint8_t device90, uint32_t capacity,
                           uint32_t sector, Time sector_time, Time chip) {
  return {
      .name = std::move(name),
      .jedec_id = {0x01, type, code},
      .id90 = {0x01, device90},
      .capacity = capacity,
      .erase = {Erase(0xD8, sector, sector_time), ChipErase(0x60, chip), ChipErase(0xC7, chip)},
      .protect = Bp3(capacity / 64),
      .program_ns = 250 * us,
      .program_max_ns = 1500 * us,
      .status_write_ns = 50 * ms,
      .status_write_max_ns = 200 * ms,
  };
}

// S25FL-S/FS-S above 16 MiB: 0x13/0x12/0xDC (flashrom chips/spansion.c, Linux spansion.c).
// S25FL-S takes 4-byte addressing through its bank register, 0x16/0x17 with EXTADD in bit 7
// and the bank bits below it (flashrom FEATURE_4BA_EAR_1716; Linux core), and has no
// 0xB7/0xE9 (flashrom's choice only: uncertain, and modelled, since a firmware that sends
// 0xB7 and counts on it shows). S25FS-S enters with 0xB7 and has no exit command, its 0xE9
// being Password Unlock (flashrom chips/spansion.c comment, one source); its address length is
// CR2V bit 7, read and written with 0x65/0x71 (Linux spansion.c; CR2V at 0x800003 by analogy
// with FS-T, uncertain). Whether it has 0x16/0x17 is not in the sources: not modelled.
// S25FL-S/FS-S status word: BP2-0 in status register 1, TBPROT in bit 5 of the configuration
// register (0x35 reads it; 0x01 writes status, then configuration); bits 6/5 of the status
// register are the program and erase error flags.
FlashPartDatasheet S(FlashPartDatasheet row) {
  row.protect = {.bits = 0x1C, .bottom_bit = 0x2000, .unit = row.capacity / 64};
  row.status_writable = 0x2F9C;
  row.status_registers = 2;
  row.read_register2 = 0x35;
  row.write_error_report = WriteErrorReport::kStatusErrorBits;
  return row;
}

FlashPartDatasheet Large(FlashPartDatasheet row) {
  for (const EraseCommand& e : std::vector(row.erase)) {
    if (e.opcode == 0xD8) row.erase.push_back(Erase(0xDC, e.size, {e.time_ns, e.max_ns}, kFourByte));
  }
  row.four_byte_read_program = true;
  row.status_write_ns = 200 * ms;  // the S parts' register write (family figure)
  row.status_write_max_ns = 750 * ms;
  return row;
}

constexpr Time kSector64 = {500 * ms, 2000 * ms};
constexpr Time kSector256 = {520 * ms, 2600 * ms};  // S25FL-S 256 KiB sectors (S25FL256S datasheet)

}  // namespace

std::vector<FlashPartDatasheet> SpansionParts() {
  std::vector<FlashPartDatasheet> rows = Parts(kK, {
      {"Spansion S25FL116K", 0x40, 2 * MiB},
      {"Spansion S25FL132K", 0x40, 4 * MiB},
      {"Spansion S25FL164K", 0x40, 8 * MiB},
  });
  Append(rows, Parts(kL, {
      {"Spansion S25FL128L", 0x60, 16 * MiB},
      {"Spansion S25FL256L", 0x60, 32 * MiB},
      {"Spansion S25FL064L", 0x60, 8 * MiB},
  }));
  // S25FL256L: 0x53, the 4-byte form of the 32 KiB erase (flashrom chips/spansion.c erasers 21,
  // 53, DC; Linux spansion.c).
  FlashPartDatasheet& fl256l = rows[rows.size() - 2];
  for (const EraseCommand& e : std::vector(fl256l.erase)) {
    if (e.opcode == 0x52) fl256l.erase.push_back(Erase(0x53, e.size, {e.time_ns, e.max_ns}, kFourByte));
  }
  // S25FL128L: BP2-0 in bits 2-4, TB bit 5, SEC bit 6, and CMP in bit 6 of the register that
  // 0x35 reads, written after status register 1 (flashrom's Spansion table; uncertain, one
  // source); value 1 protects 1/64 of the part, as on the Winbond-style parts.
  FlashPartDatasheet& fl128l = rows[rows.size() - 3];
  fl128l.protect = {.bits = 0x1C, .bottom_bit = 0x20, .unit = Bp3Sixtyfourth(16 * MiB).unit,
                    .sector_bit = 0x40, .complement_bit = 0x4000};
  fl128l.status_writable = 0x40FC;
  fl128l.status_registers = 2;
  fl128l.read_register2 = 0x35;
  // 16 MiB at 01 20 18: S25FL129P, and the S25FL-S parts that answer alike (S25FL127S with
  // 64 KiB sectors, S25FL128S with 256 KiB sectors). Past the three bytes the 0x9F answer goes
  // on with the ID-CFI length 4D, the sector architecture (00: uniform 256 KiB, 01: 4 KiB
  // parameter sectors and 64 KiB) and, on the FL-S, the family 80 (S25FL128S/256S datasheet
  // 001-98283 Rev *I, Table 10.2). S25FL129P: 4D 01 for its 64 KiB option (Linux spi-nor
  // s25fl129p1; uncertain, one source). S25FL127S: the FL-S bytes (not confirmed).
  FlashPartDatasheet fl129 = Uniform("Spansion S25FL129P", 0x20, 0x18, 0x17, 16 * MiB, 64 * KiB, kSector64, {128 * s, 256 * s});
  fl129.jedec_id = {0x01, 0x20, 0x18, 0x4D, 0x01};
  rows.push_back(std::move(fl129));
  FlashPartDatasheet fl127 = S(Uniform("Spansion S25FL127S", 0x20, 0x18, 0x17, 16 * MiB, 64 * KiB, kSector64, {50 * s, 200 * s}));
  fl127.jedec_id = {0x01, 0x20, 0x18, 0x4D, 0x01, 0x80};
  // Its 64 KiB option has sixteen 4 KiB parameter sectors, here at the bottom; 0x20 erases only
  // those (S25FL127S datasheet 001-98282, Features). Their erase time is the common parts'
  // (kCommonTimes), not the datasheet's.
  EraseCommand parameter = Erase(0x20, 4 * KiB, kCommonTimes.sector);
  parameter.reach = 64 * KiB;
  fl127.erase.insert(fl127.erase.begin(), parameter);
  rows.push_back(std::move(fl127));
  // The S25FL-S parts with 256 KiB sectors program pages of 512 bytes.
  FlashPartDatasheet fl128 = S(Uniform("Spansion S25FL128S", 0x20, 0x18, 0x17, 16 * MiB, 256 * KiB, kSector256, {50 * s, 200 * s}));
  fl128.jedec_id = {0x01, 0x20, 0x18, 0x4D, 0x00, 0x80};
  fl128.page_size = 512;
  rows.push_back(std::move(fl128));
  rows.push_back(Uniform("Spansion S25FL032P", 0x02, 0x15, 0x15, 4 * MiB, 64 * KiB, kSector64, {32 * s, 64 * s}));
  rows.push_back(Uniform("Spansion S25FL064P", 0x02, 0x16, 0x16, 8 * MiB, 64 * KiB, kSector64, {64 * s, 128 * s}));
  // 32 MiB at 01 02 19: the 64 KiB-sector S25FL256S first (4D 01 80), then the 256 KiB-sector
  // one (4D 00 80; datasheet 001-98283 Table 10.2).
  FlashPartDatasheet fl256 = S(Large(Uniform("Spansion S25FL256S", 0x02, 0x19, 0x18, 32 * MiB, 64 * KiB, kSector64, {100 * s, 400 * s})));
  fl256.jedec_id = {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80};
  fl256.mode_register = kBankExtAdd;
  fl256.bank_register = true;
  FlashPartDatasheet fl256_big = fl256;
  fl256_big.name = "Spansion S25FL256S (256 KiB sectors)";
  fl256_big.jedec_id[4] = 0x00;
  fl256_big.page_size = 512;
  fl256_big.erase = {Erase(0xD8, 256 * KiB, kSector256), Erase(0xDC, 256 * KiB, kSector256, kFourByte),
                     fl256.erase[1], fl256.erase[2]};
  rows.push_back(std::move(fl256));
  rows.push_back(std::move(fl256_big));
  // 64 MiB: uniform 256 KiB sectors, no 4 KiB erase. S25FS512S enters 4-byte mode with 0xB7.
  // Both answer 01 02 20 4D 00 and then the family: 81 for the FS-S, 80 for the FL-S (S25FS512S
  // datasheet 002-00488; Linux spi-nor and flashrom agree).
  FlashPartDatasheet fs512 = S(Large(Uniform("Cypress S25FS512S", 0x02, 0x20, 0x19, 64 * MiB, 256 * KiB, {520 * ms, 2600 * ms}, {200 * s, 800 * s})));
  fs512.jedec_id = {0x01, 0x02, 0x20, 0x4D, 0x00, 0x81};
  fs512.enter_4byte = 0xB7;
  fs512.any_register = true;
  fs512.program_ns = 450 * us;
  fs512.program_max_ns = 2 * ms;
  rows.push_back(std::move(fs512));
  FlashPartDatasheet fl512 = S(Large(Uniform("Spansion S25FL512S", 0x02, 0x20, 0x19, 64 * MiB, 256 * KiB, kSector256, {200 * s, 800 * s})));
  fl512.jedec_id = {0x01, 0x02, 0x20, 0x4D, 0x00, 0x80};
  fl512.mode_register = kBankExtAdd;
  fl512.bank_register = true;
  fl512.page_size = 512;
  rows.push_back(std::move(fl512));
  // SEMPER S25HL-T (3 V): manufacturer 0x34, outside the identification tables; uniform
  // 256 KiB sectors as shipped, 4-byte mode with 0xB7/0xB8.
  for (uint32_t capacity : {32 * MiB, 64 * MiB}) {
    const auto code = static_cast<uint8_t>(std::countr_zero(capacity));
    const std::string name = capacity == 32 * MiB ? "Infineon S25HL256T" : "Infineon S25HL512T";
    FlashPartDatasheet row = Large(Uniform(name, 0x2A, code, code - 1, capacity, 256 * KiB, {550 * ms, 2600 * ms}, {100 * s, 400 * s}));
    row.jedec_id[0] = 0x34;
    row.id90 = {};
    row.enter_4byte = 0xB7;
    row.exit_4byte = 0xB8;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
