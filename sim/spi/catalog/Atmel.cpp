// Atmel and Adesto parts, after their datasheets.
#include "sim/spi/catalog/Families.h"

namespace lvdsdxe::sim::catalog {
namespace {

// AT25DF/AT26DF/AT25DQ: 64 KiB sectors protected one by one, all at power-up; status bits 3-2
// show none, some or all protected, bit 4 the write-protect pin, bit 5 (EPE) whether the last
// erase or program failed; a status write with bits 5-2 all 0 unprotects every sector (global
// unprotect), all 1 protects every one. Times of the
// AT25DF641 datasheet (tPP 1/5 ms, 4 KiB 50/200 ms, 32 KiB 250/600 ms, 64 KiB 400/950 ms, chip
// 4/8 s per MiB); the status write takes no time.
FlashPartDatasheet Df(std::string name, uint8_t type, uint8_t code, uint8_t device90, uint32_t capacity,
                      bool block64 = true) {
  const Time chip = Scaled({4 * s, 8 * s}, capacity);
  FlashPartDatasheet row{.name = std::move(name),
                         .jedec_id = {0x1F, type, code},
                         .id90 = {0x1F, device90},
                         .capacity = capacity,
                         .erase = {Erase(0x20, 4 * KiB, {50 * ms, 200 * ms}), Erase(0x52, 32 * KiB, {250 * ms, 600 * ms})},
                         .protect = {.bits = 0},
                         .status_writable = 0x80,
                         .status_volatile = true,
                         .sector_protect_unit = 64 * KiB,
                         .erase_program_error_bit = 0x20,
                         .program_ns = 1 * ms,
                         .program_max_ns = 5 * ms,
                         .status_write_ns = 0};
  if (block64) row.erase.push_back(Erase(0xD8, 64 * KiB, {400 * ms, 950 * ms}));
  row.erase.push_back(ChipErase(0x60, chip));
  row.erase.push_back(ChipErase(0xC7, chip));
  return row;
}

// AT25SF/SL/QL: a Winbond-style status register with BP2-0 in bits 2-4 and TB in bit 5,
// unprotected at power-up; times of the AT25SF641 datasheet (tPP 0.4/2.5 ms, tSE 65/300 ms,
// tBE32 170/1300 ms, tBE 300/1800 ms, tCE 4/12 s per MiB, tW 5/30 ms).
constexpr Series kSf = {
    .manufacturer = 0x1F,
    .sector = {65 * ms, 300 * ms},
    .block32 = {170 * ms, 1300 * ms},
    .block64 = {300 * ms, 1800 * ms},
    .chip_per_mib = {4 * s, 12 * s},
    .program = {400 * us, 2500 * us},
    .status_write = {5 * ms, 30 * ms},
};

}  // namespace

std::vector<FlashPartDatasheet> AtmelParts() {
  return {
      // AT26DF041 has no 64 KiB block erase.
      Df("Atmel AT26DF041", 0x44, 0x00, 0x43, 512 * KiB, false),
      // AT25DF081 answers 1F 45 02, AT25DF081A (and AT26DF081A) 1F 45 01 (flashrom's ids;
      // uncertain for the AT25DF081, one source).
      Df("Atmel AT25DF081", 0x45, 0x02, 0x44, 1 * MiB),
      Df("Atmel AT25DF081A", 0x45, 0x01, 0x44, 1 * MiB),
      Df("Atmel AT26DF161", 0x46, 0x00, 0x45, 2 * MiB),
      Df("Atmel AT25DQ161", 0x86, 0x00, 0x45, 2 * MiB),
      Df("Atmel AT26DF321", 0x47, 0x00, 0x46, 4 * MiB),
      Df("Atmel AT25DF641", 0x48, 0x00, 0x47, 8 * MiB),
      Df("Atmel AT25DF041A", 0x44, 0x01, 0x43, 512 * KiB),
      Df("Atmel AT25DF161", 0x46, 0x02, 0x45, 2 * MiB),
      Df("Atmel AT25DF321A", 0x47, 0x01, 0x46, 4 * MiB),
      Part(kSf, {"Adesto AT25SF641", 0x32, 8 * MiB}),
      Part(kSf, {"Adesto AT25SL128A", 0x42, 16 * MiB}),
      Part(kSf, {"Adesto AT25SL641", 0x43, 8 * MiB}),
      // AT25SL321 shares the id type 0x42 of AT25SL128A at a quarter of its size.
      Part(kSf, {"Adesto AT25SL321", 0x42, 4 * MiB}),
      // AT25SF041 to AT25SF321 answer 1F, 0x84 to 0x87 and 01: AT25SF161 has AT25DQ161's id
      // word, the others' types are outside the identification tables.
      Part(kSf, {"Adesto AT25SF041", 0x84, 512 * KiB, 0x01}),
      Part(kSf, {"Adesto AT25SF081", 0x85, 1 * MiB, 0x01}),
      Part(kSf, {"Adesto AT25SF161", 0x86, 2 * MiB, 0x01}),
      Part(kSf, {"Adesto AT25SF321", 0x87, 4 * MiB, 0x01}),
      Part(kSf, {"Adesto AT25SF128A", 0x89, 16 * MiB, 0x01}),
  };
}

}  // namespace lvdsdxe::sim::catalog
