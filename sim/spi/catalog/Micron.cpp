// Micron, Numonyx and ST parts, after their datasheets. They answer 0x9F with 20, the memory
// type and log2 of the size (0x20 for 512 Mbit, 0x21 for 1 Gbit) and do not know 0x90.
#include <bit>

#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

using enum EraseAddressing;

// N25Q/MT25Q: BP2-0 in bits 2-4, TB in bit 5, BP3 in bit 6 (value 1: 64 KiB); a refused program
// or erase shows in the flag status register.
constexpr BlockProtect kMicronBp = {.bits = 0x5C, .bottom_bit = 0x20, .unit = 64 * KiB};
// The M25P families: BP2-0 without TB (value 1: 1/64 of the part, 64 KiB at least).
constexpr BlockProtect M25pProtect(uint32_t capacity) { return {.bits = 0x1C, .unit = Bp3Sixtyfourth(capacity).unit}; }

struct Family {
  std::vector<EraseCommand> erase;
  Time program;
  Time status_write;
  BlockProtect protect;
  WriteErrorReport write_error_report = WriteErrorReport::kNone;
};

FlashPartDatasheet Row(const Family& family, std::string name, uint8_t type, uint32_t capacity, uint8_t code = 0) {
  const auto log2 = static_cast<uint8_t>(std::countr_zero(capacity));
  FlashPartDatasheet row{
      .name = std::move(name),
      .jedec_id = {0x20, type, code != 0 ? code : log2},
      .capacity = capacity,
      .erase = family.erase,
      .protect = family.protect,
      .program_ns = family.program.typical,
      .program_max_ns = family.program.max,
      .status_write_ns = family.status_write.typical,
      .status_write_max_ns = family.status_write.max,
  };
  row.write_error_report = family.write_error_report;
  return row;
}

// Above 16 MiB: the 4-byte opcodes, and 0xB7/0xE9 only after write enable; the flag status
// register (0x70) shows the mode.
FlashPartDatasheet Large(FlashPartDatasheet row) {
  row.erase = With4ByteErase(std::move(row.erase));
  row.mode_register = kFlagStatus;
  row.enter_4byte = 0xB7;
  row.exit_4byte = 0xE9;
  row.mode_switch_needs_write_enable = true;
  row.four_byte_read_program = true;
  return row;
}

// A bulk erase of the part's size-scaled time.
std::vector<EraseCommand> WithBulk(std::vector<EraseCommand> erase, std::initializer_list<uint8_t> opcodes, Time per_mib, uint32_t capacity) {
  for (uint8_t opcode : opcodes) erase.push_back(ChipErase(opcode, Scaled(per_mib, capacity)));
  return erase;
}

// N25Q (N25Q128A datasheet): no 0x52 and no 0x60; subsector 0.25/0.8 s, sector 0.7/3 s, bulk
// 170/250 s at 16 MiB; tPP 0.5/5 ms, tW 1.3/8 ms.
Family N25q(uint32_t capacity) {
  return {WithBulk({Erase(0x20, 4 * KiB, {250 * ms, 800 * ms}), Erase(0xD8, 64 * KiB, {700 * ms, 3000 * ms})},
                   {0xC7}, {10'625 * ms, 15'625 * ms}, capacity),
          {500 * us, 5 * ms}, {1300 * us, 8 * ms}, kMicronBp, WriteErrorReport::kFlagStatus};
}
// MT25Q (MT25QL512ABB datasheet): 4 KiB 50/400 ms, 32 KiB 0.1/1 s, 64 KiB 0.15/1 s, bulk
// 153/460 s at 64 MiB; tPP 0.12/1.8 ms, tW 1.3/8 ms. The 1 Gbit parts are two dies: no bulk
// erase, die erase 0xC4 (the die that holds the address) instead.
Family Mt25q(uint32_t capacity) {
  std::vector<EraseCommand> erase = {Erase(0x20, 4 * KiB, {50 * ms, 400 * ms}), Erase(0x52, 32 * KiB, {100 * ms, 1000 * ms}),
                                     Erase(0xD8, 64 * KiB, {150 * ms, 1000 * ms})};
  constexpr Time kPerMib = {2400 * ms, 7200 * ms};
  if (capacity > 64 * MiB) {
    erase.push_back(Erase(0xC4, 64 * MiB, Scaled(kPerMib, 64 * MiB)));
  } else {
    erase = WithBulk(std::move(erase), {0x60, 0xC7}, kPerMib, capacity);
  }
  return {std::move(erase), {120 * us, 1800 * us}, {1300 * us, 8 * ms}, kMicronBp, WriteErrorReport::kFlagStatus};
}
// M25P (M25P64 datasheet): 64 KiB sectors, bulk erase 0xC7 only; tPP 1.4/5 ms, tSE 1/3 s,
// tBE 68/160 s at 8 MiB, tW 5/15 ms; M25P128 has 256 KiB sectors.
Family M25p(uint32_t capacity) {
  if (capacity == 16 * MiB) {  // M25P128: tSE 2/6 s, tBE 105/250 s
    return {{Erase(0xD8, 256 * KiB, {2 * s, 6 * s}), ChipErase(0xC7, {105 * s, 250 * s})},
            {1400 * us, 5 * ms}, {5 * ms, 15 * ms}, M25pProtect(capacity)};
  }
  return {WithBulk({Erase(0xD8, 64 * KiB, {1 * s, 3 * s})}, {0xC7}, {8500 * ms, 20 * s}, capacity),
          {1400 * us, 5 * ms}, {5 * ms, 15 * ms}, M25pProtect(capacity)};
}
// M25PX (M25PX64 datasheet): 4 KiB subsectors and 64 KiB sectors, bulk 0xC7 only; tPP
// 0.8/5 ms, subsector 70/150 ms, sector 1/3 s, bulk 68/160 s at 8 MiB, tW 5/15 ms.
Family M25px(uint32_t capacity) {
  return {WithBulk({Erase(0x20, 4 * KiB, {70 * ms, 150 * ms}), Erase(0xD8, 64 * KiB, {1 * s, 3 * s})}, {0xC7},
                   {8500 * ms, 20 * s}, capacity),
          {800 * us, 5 * ms}, {5 * ms, 15 * ms}, M25pProtect(capacity)};
}
// M25PE (M25PE80 datasheet): 256-byte page erase 0xDB, 4 KiB subsectors, 64 KiB sectors, bulk
// 0xC7; tPP 0.8/5 ms, page erase 10/20 ms, subsector 50/150 ms, sector 0.6/5 s, bulk 10/20 s
// per MiB, tW 3/15 ms.
Family M25pe(uint32_t capacity) {
  return {WithBulk({Erase(0xDB, 256, {10 * ms, 20 * ms}), Erase(0x20, 4 * KiB, {50 * ms, 150 * ms}),
                    Erase(0xD8, 64 * KiB, {600 * ms, 5 * s})},
                   {0xC7}, {10 * s, 20 * s}, capacity),
          {800 * us, 5 * ms}, {3 * ms, 15 * ms}, M25pProtect(capacity)};
}

}  // namespace

std::vector<FlashPartDatasheet> MicronParts() {
  std::vector<FlashPartDatasheet> rows = {
      Row(M25px(8 * MiB), "Micron M25PX64", 0x71, 8 * MiB),
      Row(M25px(4 * MiB), "Micron M25PX32", 0x71, 4 * MiB),
      Row(M25px(2 * MiB), "Micron M25PX16", 0x71, 2 * MiB),
      Row(M25px(1 * MiB), "Micron M25PX80", 0x71, 1 * MiB),
      Row(N25q(16 * MiB), "Micron N25Q128A", 0xBA, 16 * MiB),
      Large(Row(N25q(32 * MiB), "Micron N25Q256A", 0xBA, 32 * MiB)),
      Large(Row(Mt25q(64 * MiB), "Micron MT25QL512ABB", 0xBA, 64 * MiB, 0x20)),
      Large(Row(Mt25q(128 * MiB), "Micron MT25QL01GBBB", 0xBA, 128 * MiB, 0x21)),
      Row(N25q(4 * MiB), "Micron N25Q032A", 0xBA, 4 * MiB),
      Row(N25q(8 * MiB), "Micron N25Q064A", 0xBA, 8 * MiB),
      // MT25QL answers as the N25Q of its size does.
      Row(Mt25q(16 * MiB), "Micron MT25QL128ABA", 0xBA, 16 * MiB),
      Large(Row(Mt25q(32 * MiB), "Micron MT25QL256ABA", 0xBA, 32 * MiB)),
      Row(N25q(16 * MiB), "Micron N25Q128A-1.8V", 0xBB, 16 * MiB),
      Large(Row(Mt25q(32 * MiB), "Micron MT25QU256ABA", 0xBB, 32 * MiB)),
      Row(N25q(4 * MiB), "Micron N25Q032A-1.8V", 0xBB, 4 * MiB),
      Row(N25q(8 * MiB), "Micron N25Q064A-1.8V", 0xBB, 8 * MiB),
      Large(Row(Mt25q(64 * MiB), "Micron MT25QU512ABB", 0xBB, 64 * MiB, 0x20)),
      Large(Row(Mt25q(128 * MiB), "Micron MT25QU01GBBB", 0xBB, 128 * MiB, 0x21)),
      Row(M25p(8 * MiB), "Micron M25P64", 0x20, 8 * MiB),
      Row(M25p(16 * MiB), "Micron M25P128", 0x20, 16 * MiB),
      Row(M25p(512 * KiB), "ST M25P40", 0x20, 512 * KiB),
      Row(M25p(1 * MiB), "ST M25P80", 0x20, 1 * MiB),
      Row(M25p(2 * MiB), "ST M25P16", 0x20, 2 * MiB),
      Row(M25p(4 * MiB), "ST M25P32", 0x20, 4 * MiB),
      Row(M25pe(1 * MiB), "Numonyx M25PE80", 0x80, 1 * MiB),
      Row(M25pe(512 * KiB), "Numonyx M25PE40", 0x80, 512 * KiB),
      Row(M25pe(2 * MiB), "Numonyx M25PE16", 0x80, 2 * MiB),
  };
  // M45PE80: page write (0x0A) and page program, page erase 0xDB and sector erase 0xD8, no
  // bulk erase and no block protection; its id type 0x40 is XMC's in the identification tables.
  FlashPartDatasheet m45pe = Row(M25pe(1 * MiB), "Numonyx M45PE80", 0x40, 1 * MiB);
  m45pe.erase = {Erase(0xDB, 256, {10 * ms, 20 * ms}), Erase(0xD8, 64 * KiB, {600 * ms, 5 * s})};
  m45pe.protect = {.bits = 0};
  m45pe.status_writable = 0;
  rows.push_back(std::move(m45pe));
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
