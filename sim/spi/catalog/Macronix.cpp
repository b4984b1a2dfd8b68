// Macronix parts, after their datasheets. 0x9F answers C2, the memory type and log2 of the
// size (0x30 added on the 1.8 V MX25U and MX77U); 0x90 answers C2 and log2 of the size - 1
// (0x30 added likewise).
#include "sim/spi/catalog/Families.h"
#include "sim/spi/catalog/Sfdp.h"

namespace lvdsdxe::sim::catalog {
namespace {

constexpr AddressModeRegister kConfig4Byte = {0x15, 0x20};  // configuration register bit 5

// BP3-0 in bits 2-5 from 2 MiB, BP2-0 below (value 1: one 64 KiB block); the top/bottom choice
// is a one-time bit of the configuration register, so the status register has none.
BlockProtect MacronixProtect(uint32_t capacity) {
  return {.bits = static_cast<uint8_t>(capacity >= 2 * MiB ? 0x3C : 0x1C), .bottom_bit = 0, .unit = 64 * KiB};
}

// MX25L-F/G and MX25U-F/G, MX25R, MX77: times of the MX25L12835F datasheet (tPP 0.33/1.2 ms,
// tSE 35/200 ms, tBE32 150/1000 ms, tBE 280/2000 ms, tCE 50/150 s at 16 MiB, tW 1/40 ms).
constexpr Series kF = {
    .manufacturer = 0xC2,
    .sector = {35 * ms, 200 * ms},
    .block32 = {150 * ms, 1000 * ms},
    .block64 = {280 * ms, 2000 * ms},
    .chip_per_mib = {3125 * ms, 9375 * ms},
    .program = {330 * us, 1200 * us},
    .status_write = {1 * ms, 40 * ms},
    .protect = MacronixProtect,
    .mode_register = kConfig4Byte,
};
// The G parts program faster (MX25L25645G datasheet: tPP 0.15/0.75 ms).
constexpr Series kG = [] {
  Series series = kF;
  series.program = {150 * us, 750 * us};
  return series;
}();
// The older MX25L-D/E: tPP 0.6/3 ms, tSE 40/200 ms, tBE32 200/1000 ms, tBE 400/2000 ms, tCE
// per MiB after MX25L8006E (7.5/20 s), tW 5/40 ms (MX25L8006E datasheet; family figures for
// the others).
constexpr Series kE = {
    .manufacturer = 0xC2,
    .sector = {40 * ms, 200 * ms},
    .block32 = {200 * ms, 1000 * ms},
    .block64 = {400 * ms, 2000 * ms},
    .chip_per_mib = {7500 * ms, 20'000 * ms},
    .program = {600 * us, 3 * ms},
    .status_write = {5 * ms, 40 * ms},
    .protect = MacronixProtect,
    .mode_register = kConfig4Byte,
};

// A 1.8 V part: capacity code and 0x90 device with 0x20 added.
FlashPartDatasheet LowVoltage(const Series& series, std::string name, uint8_t type, uint32_t capacity) {
  FlashPartDatasheet row = Part(series, {std::move(name), type, capacity});
  row.jedec_id[2] += 0x20;
  row.id90[1] += 0x20;
  return row;
}

// MX25L25635F/MX25L25645G above 16 MiB: 0x5C, the 4-byte form of the 32 KiB erase, and the
// extended address register.
FlashPartDatasheet MacronixFourByteAddressing(FlashPartDatasheet row) {
  for (const EraseCommand& e : std::vector(row.erase)) {
    if (e.opcode == 0x52) row.erase.push_back(Erase(0x5C, e.size, {e.time_ns, e.max_ns}, EraseAddressing::kFourByte));
  }
  row.extended_address_register = true;
  return row;
}

}  // namespace

std::vector<FlashPartDatasheet> MacronixParts() {
  std::vector<FlashPartDatasheet> rows = Parts(kE, {
      {"Macronix MX25L4006E", 0x20, 512 * KiB},
      {"Macronix MX25L8006E", 0x20, 1 * MiB},
      {"Macronix MX25L1606E", 0x20, 2 * MiB},
      {"Macronix MX25L1633E", 0x24, 2 * MiB},
      {"Macronix MX25L3235D", 0x5E, 4 * MiB},
  });
  Append(rows, Parts(kF, {
      {"Macronix MX25L3233F", 0x20, 4 * MiB},
      {"Macronix MX25L6433F", 0x20, 8 * MiB},
      {"Macronix MX25L12835F", 0x20, 16 * MiB},
      {"Macronix MX25R8035F", 0x28, 1 * MiB},
      {"Macronix MX25R1635F", 0x28, 2 * MiB},
      {"Macronix MX25R3235F", 0x28, 4 * MiB},
      {"Macronix MX25R6435F", 0x28, 8 * MiB},
      // MX25V: 2.3-3.6 V parts of their own id type, which the identification tables lack.
      {"Macronix MX25V8035F", 0x23, 1 * MiB},
      {"Macronix MX25V1635F", 0x23, 2 * MiB},
  }));
  // C2 20 19 answers for MX25L25645G, MX25L25635F and MX25L25635E (Linux macronix.c; flashrom
  // ids), in that order here, so the id alone gives the G part. F and G have 0xB7/0xE9 without
  // a write enable, the extended address register 0xC5/0xC8 and the 4-byte opcodes 0x13, 0x12,
  // 0x21, 0x5C (32 KiB) and 0xDC (flashrom chips/macronix.c FEATURE_4BA, erasers 21/5C/DC); E
  // has 4-byte mode only (Linux macronix.c; FreeBSD D5808). Their SFDP basic tables differ in
  // the 4-4-4 fast read bit, set on F and G only (Linux macronix.c, one source: uncertain); the
  // revisions are not in the sources (JESD216B for G, JESD216 for E and F, assumed).
  rows.push_back(WithSfdp(MacronixFourByteAddressing(Part(kG, {"Macronix MX25L25645G", 0x20, 32 * MiB})),
                          {.minor = 6, .fast_read_444 = true}));
  rows.push_back(WithSfdp(MacronixFourByteAddressing(Part(kF, {"Macronix MX25L25635F", 0x20, 32 * MiB})),
                          {.minor = 0, .fast_read_444 = true}));
  Append(rows, Parts(kG, {
      {"Macronix MX25L51245G", 0x20, 64 * MiB},
      {"Macronix MX66L1G45G", 0x20, 128 * MiB},
      {"Macronix MX77L25650F", 0x75, 32 * MiB},
  }));
  rows.push_back(WithSfdp(Without4ByteOpcodes(Part(kE, {"Macronix MX25L25635E", 0x20, 32 * MiB})), {.minor = 0}));
  Append(rows, {
      LowVoltage(kF, "Macronix MX25U8035F", 0x25, 1 * MiB),
      LowVoltage(kF, "Macronix MX25U1635F", 0x25, 2 * MiB),
      LowVoltage(kF, "Macronix MX25U3235F", 0x25, 4 * MiB),
      LowVoltage(kF, "Macronix MX25U6435F", 0x25, 8 * MiB),
      LowVoltage(kF, "Macronix MX25U12835F", 0x25, 16 * MiB),
      LowVoltage(kG, "Macronix MX25U25645G", 0x25, 32 * MiB),
      LowVoltage(kG, "Macronix MX25U51245G", 0x25, 64 * MiB),
      LowVoltage(kG, "Macronix MX66U1G45G", 0x25, 128 * MiB),
      // MX77U25650F: C2 75 39, the MX77L25650F's type with the 1.8 V code (flashrom's ids;
      // uncertain, one source).
      LowVoltage(kG, "Macronix MX77U25650F", 0x75, 32 * MiB),
  });
  return rows;
}

}  // namespace lvdsdxe::sim::catalog
