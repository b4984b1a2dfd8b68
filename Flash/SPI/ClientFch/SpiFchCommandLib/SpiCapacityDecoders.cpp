#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiCapacityDecoders.h"

namespace {

// No table lists 32 MiB, so such parts get their size from this default: code 0x19 in
// DecodeCapacity, for example.
constexpr UINT32 kUnlistedCapacity = 0x2000000;

struct CapacityCode {
  UINT8 Code;
  UINT32 Size;
};

template <UINTN Count>
UINT32 Decode(const CapacityCode (&Codes)[Count], UINT32 Id, UINT32 Unlisted = kUnlistedCapacity) {
  const UINT8 Code = static_cast<UINT8>(Id >> 16);
  for (const CapacityCode& Entry : Codes) {
    if (Entry.Code == Code) {
      return Entry.Size;
    }
  }
  return Unlisted;
}

// Codes 0x10-0x1B equal the size's exponent (0x14 is 1 << 20), but 0x20, 0x21 and the 0x3x codes
// do not, hence a table instead of a shift.
constexpr CapacityCode kCapacityCodes[] = {
    {0x10, 0x10000},   {0x11, 0x20000},   {0x12, 0x40000},   {0x13, 0x80000},
    {0x14, 0x100000},  {0x15, 0x200000},  {0x16, 0x400000},  {0x36, 0x400000},
    {0x17, 0x800000},  {0x37, 0x800000},  {0x18, 0x1000000}, {0x38, 0x1000000},
    {0x1A, 0x4000000}, {0x20, 0x4000000}, {0x3A, 0x4000000}, {0x1B, 0x8000000},
    {0x21, 0x8000000},
};

// Code 0x20 is not doubled here.
constexpr CapacityCode kCapacityPlusOneCodes[] = {
    {0x12, 0x80000},  {0x13, 0x100000},  {0x14, 0x200000},  {0x15, 0x400000},
    {0x46, 0x400000}, {0x16, 0x800000},  {0x17, 0x1000000}, {0x20, 0x4000000},
};

constexpr CapacityCode kSstCapacityCodes[] = {
    {0x01, 0x200000}, {0x41, 0x200000}, {0x02, 0x400000}, {0x4A, 0x400000}, {0x43, 0x800000},
    {0x4B, 0x800000}, {0x8C, 0x40000},  {0x8D, 0x80000},  {0x8E, 0x100000},
};

constexpr CapacityCode kIntelCapacityCodes[] = {
    {0x11, 0x200000}, {0x15, 0x200000}, {0x12, 0x400000},
    {0x16, 0x400000}, {0x13, 0x800000}, {0x17, 0x800000},
};

// Macronix MX25U/MX66U (id word 0x25C2): the code is log2 of the size plus 0x20.
constexpr CapacityCode kMacronixLowVoltageCodes[] = {
    {0x34, 0x100000},  {0x35, 0x200000},  {0x36, 0x400000},  {0x37, 0x800000}, {0x38, 0x1000000},
    {0x39, 0x2000000}, {0x3A, 0x4000000}, {0x3B, 0x8000000}, {0x3C, 0x10000000},
};

// SST 25WF512/010/020/040/080 answer BF 25 and 01 to 05.
constexpr CapacityCode kSst25CapacityCodes[] = {
    {0x01, 0x10000}, {0x02, 0x20000}, {0x03, 0x40000}, {0x04, 0x80000}, {0x05, 0x100000},
};

// SST 26VF/26WF: 0x42 is the 26VF032B, 0x51 and 0x58 the 26WF016B and 26WF080B.
constexpr CapacityCode kSst26CapacityCodes[] = {
    {0x42, 0x400000}, {0x51, 0x200000}, {0x58, 0x100000},
};

// Atmel id type 0x42 and 0x43, shared by the Adesto AT25SL (JEDEC capacity codes) and the
// Atmel AT25DF011/021/021A (codes 0x00 and 0x01).
constexpr CapacityCode kAtmel42CapacityCodes[] = {
    {0x00, 0x20000}, {0x16, 0x400000}, {0x18, 0x1000000},
};
constexpr CapacityCode kAtmel43CapacityCodes[] = {
    {0x00, 0x40000}, {0x01, 0x40000}, {0x17, 0x800000},
};

}  // namespace

extern "C" {

UINT32 DecodeCapacity(UINT32 Id) { return Decode(kCapacityCodes, Id); }
UINT32 DecodeCapacityPlusOne(UINT32 Id) { return Decode(kCapacityPlusOneCodes, Id); }
UINT32 DecodeSstCapacity(UINT32 Id) { return Decode(kSstCapacityCodes, Id); }
UINT32 DecodeIntelCapacity(UINT32 Id) { return Decode(kIntelCapacityCodes, Id); }
UINT32 DecodeMacronixLowVoltageCapacity(UINT32 Id) {
  return Decode(kMacronixLowVoltageCodes, Id, DecodeCapacity(Id));
}
UINT32 DecodeSst25Capacity(UINT32 Id) { return Decode(kSst25CapacityCodes, Id, DecodeSstCapacity(Id)); }
UINT32 DecodeSst26Capacity(UINT32 Id) { return Decode(kSst26CapacityCodes, Id, DecodeSstCapacity(Id)); }
UINT32 DecodeAtmel42Capacity(UINT32 Id) { return Decode(kAtmel42CapacityCodes, Id, 0x1000000); }
UINT32 DecodeAtmel43Capacity(UINT32 Id) { return Decode(kAtmel43CapacityCodes, Id, 0x800000); }

}  // extern "C"
