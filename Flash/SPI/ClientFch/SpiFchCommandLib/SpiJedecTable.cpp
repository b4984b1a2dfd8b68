// The standard identifier: parts recognised by the id word of their 0x9F identification, with
// the series name, the capacity rule and the series' changes to gJedecCommandSet.
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiCapacityDecoders.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"

namespace {

using enum TemplateMember;

// Spansion S25FL-P/S and S25FS-S answer 0x9F on past three bytes: the length of the ID-CFI
// data (0x4D; 0x03 on the S25FL128P), then the sector architecture, 0x00 for uniform 256 KiB
// sectors. Parts of one id word and size come with 64 KiB or 256 KiB sectors.
UINT32 UniformLargeSectors(const UINT8* IdBytes, UINT32 Capacity) {
  const bool SpansionLength = IdBytes[3] == 0x4D || IdBytes[3] == 0x03;
  return SpansionLength && IdBytes[4] == 0x00 ? Capacity : 0;
}

// The AMIC A25L-P lead with the continuation code 0x7F, so the three bytes read are 7F 37 20;
// the fourth is the capacity code (0x25 on the A25L16PT).
UINT32 AmicContinuedCapacity(const UINT8* IdBytes, UINT32) {
  if (IdBytes[0] != 0x7F || IdBytes[2] != 0x20) {
    return 0;
  }
  switch (IdBytes[3]) {
    case 0x13:
      return 0x80000;
    case 0x14:
      return 0x100000;
    case 0x15:
    case 0x25:
      return 0x200000;
    default:
      return 0;
  }
}

constexpr FlashPartRow kJedecRows[] = {
    // Capacity by DecodeCapacity, the template as it is.
    {{0x4001}, "Spansion 25FL(K) Series", DecodeCapacity},
    {{0x6001}, "Spansion 25FL(L) Series", DecodeCapacity},
    {{0x400B}, "XTX 25F Series", DecodeCapacity},
    {{0x600B}, "XTX 25Q Series", DecodeCapacity},
    {{0x301C, 0x311C, 0x381C, 0x701C, 0x781C}, "EON 25F/Q/S/QH/SX Series", DecodeCapacity},
    {{0x3820, 0x4120, 0x5020}, "XMC 25QU Series", DecodeCapacity},
    {{0x4020, 0x6020}, "XMC 25QH Series", DecodeCapacity},
    {{0x4320}, "XMC 25RH Series", DecodeCapacity},
    {{0x4420}, "XMC 25RU Series", DecodeCapacity},
    {{0x7020, 0x7120}, "STM/Micron/Numonyx 25PF/PX Series", DecodeCapacity},
    {{0xBA20, 0xBB20}, "Micron/Numonyx 25Q Series", DecodeCapacity},
    {{0x3037, 0x4037}, "AMIC 25L/LQ Series", DecodeCapacity},
    {{0x2085, 0x2385, 0x6385}, "PUYA 25Q/R/F Series", DecodeCapacity},
    {{0x408C, 0x418C}, "ESMT 25L QA/PA Series", DecodeCapacity},
    {{0x609D}, "ISSI 25LP Series", DecodeCapacity},
    {{0x709D}, "ISSI 25WP Series", DecodeCapacity},
    {{0x28A1}, "Fudan FM25W Series", DecodeCapacity},
    {{0x40A1}, "Fudan FM25Q Series", DecodeCapacity},
    {{0x20C2, 0x24C2, 0x5EC2}, "MXIC 25L/U Series", DecodeCapacity},
    {{0x25C2}, "MXIC 25L/U Series", DecodeMacronixLowVoltageCapacity},
    {{0x28C2}, "MXIC 25R Series", DecodeCapacity},
    {{0x75C2, 0x76C2}, "MXIC 77L/77U Series", DecodeCapacity},
    {{0x40C8, 0x60C8}, "GigaDevice 25Q Series", DecodeCapacity},
    {{0x47C8}, "GigaDevice 25B Series", DecodeCapacity},
    {{0x65C8}, "GigaDevice 55WR Series", DecodeCapacity},
    {{0x67C8}, "GigaDevice 25LB Series", DecodeCapacity},
    {{0x30EF, 0x40EF, 0x50EF, 0x60EF, 0x70EF, 0x71EF, 0x80EF}, "Winbond 25X/Q Series",
     DecodeCapacity},
    {{0x8AEF}, "Winbond 77Q Series", DecodeCapacity},
    {{0x32F8}, "FIDELIX 25Q Series", DecodeCapacity},
    {{0x43F8}, "FIDELIX 25M Series", DecodeCapacity},

    // Another capacity rule or changes to the template.
    {.IdWords = {0x0201},
     .Name = "Cypress 25FS-S Series",
     .Decode = DecodeCapacityPlusOne,
     .Changes = {{SectorEraseOpcode, 0xD8}, {BlockEraseOpcode, 0xFF}, {SectorSize, 0x40000}},
     .WhenSizeAtLeast = 0x4000000,
     .WhenSizeAtMost = 0x4000000},
    {.IdWords = {0x0201},
     .Name = "Spansion 25FL Series",
     .Decode = DecodeCapacityPlusOne,
     .Changes = {{SectorEraseOpcode, 0xD8}, {BlockEraseOpcode, 0xFF}, {SectorSize, 0x40000}},
     .WhenSizeAtLeast = 0x2000000,
     .WhenSizeAtMost = 0x2000000,
     .LongId = UniformLargeSectors},
    {.IdWords = {0x0201},
     .Name = "Spansion 25FL Series",
     .Decode = DecodeCapacityPlusOne,
     .Changes = {{SectorEraseOpcode, 0xD8}, {SectorSize, 0x10000}}},
    {.IdWords = {0x2001},
     .Name = "Spansion 25FL(P) Series",
     .Decode = DecodeCapacity,
     .Changes = {{SectorEraseOpcode, 0xD8}, {BlockEraseOpcode, 0xFF}, {SectorSize, 0x40000}},
     .LongId = UniformLargeSectors},
    {.IdWords = {0x2001},
     .Name = "Spansion 25FL(P) Series",
     .Decode = DecodeCapacity,
     .Changes = {{SectorEraseOpcode, 0xD8}, {SectorSize, 0x10000}}},
    {.IdWords = {0x201C},
     .Name = "EON 25P Series",
     .Decode = DecodeCapacity,
     .Changes = {{SectorEraseOpcode, 0xD8}, {SectorSize, 0x10000}}},
    {.IdWords = {0x2020},
     .Name = "STM/Micron/Numonyx 25P Series",
     .Decode = DecodeCapacity,
     .Changes = {{SectorEraseOpcode, 0xD8}, {SectorSize, 0x40000}},
     .WhenSizeAtLeast = 0x1000000,
     .WhenSizeAtMost = 0x1000000},
    {.IdWords = {0x2020},
     .Name = "STM/Micron/Numonyx 25P Series",
     .Decode = DecodeCapacity,
     .Changes = {{SectorEraseOpcode, 0xD8}, {SectorSize, 0x10000}}},
    {.IdWords = {0x8020},
     .Name = "STM/Numonyx 25PE Series",
     .Decode = DecodeCapacity,
     .Changes = {{SectorEraseOpcode, 0xDB}, {SectorSize, 0x100}}},
    {.IdWords = {0x8989},
     .Name = "Intel/Numonyx 25F160/320",
     .Decode = DecodeIntelCapacity,
     .Changes = {{SectorEraseOpcode, 0xD8}, {SectorSize, 0x10000}}},
    {.IdWords = {0x377F},
     .Name = "AMIC 25L Series",
     .Decode = DecodeCapacityPlusOne,
     .LongId = AmicContinuedCapacity},
    {{0x377F}, "AMIC 25L Series", DecodeCapacityPlusOne},
    {.IdWords = {0x9D7F},
     .Name = "PMC 25LV/LQ Series",
     .Decode = DecodeCapacityPlusOne,
     .Changes = {{SectorEraseOpcode, 0xD7}}},
    {{0x26BF}, "SST 26VF Series", DecodeSst26Capacity},
    // Manufacturer 0x1F: the size is the row's, whatever capacity code the part reports, but
    // for the id types that Adesto and Atmel parts of several sizes share.
    {.IdWords = {0x321F}, .Name = "ADESTO AT25SF641", .FixedCapacity = 0x800000},
    {.IdWords = {0x421F}, .Name = "ADESTO AT25SL128A", .Decode = DecodeAtmel42Capacity},
    {.IdWords = {0x431F}, .Name = "ADESTO AT25SL641", .Decode = DecodeAtmel43Capacity},
    {.IdWords = {0x441F},
     .Name = "ATMEL 26DF041/25DF041",
     .FixedCapacity = 0x80000,
     .Changes = {{BlockEraseOpcode, 0xFF}, {EnableWriteStatusOpcode, 0x39}}},
    {.IdWords = {0x451F},
     .Name = "ATMEL 26DF081/25DF081",
     .FixedCapacity = 0x100000,
     .Changes = {{EnableWriteStatusOpcode, 0x39}}},
    {.IdWords = {0x461F, 0x861F},
     .Name = "ATMEL 26DF161/25DQ161",
     .FixedCapacity = 0x200000,
     .Changes = {{EnableWriteStatusOpcode, 0x39}}},
    {.IdWords = {0x471F},
     .Name = "ATMEL 26DF321/25DF321",
     .FixedCapacity = 0x400000,
     .Changes = {{EnableWriteStatusOpcode, 0x39}}},
    {.IdWords = {0x481F},
     .Name = "ATMEL 26DF641/25DF641",
     .FixedCapacity = 0x800000,
     .Changes = {{EnableWriteStatusOpcode, 0x39}}},

    // Keyed by the whole identification value ("ISAF"); after every id-word row, so it counts
    // only for an id word that no row lists. The capacity is kept.
    {.Name = "Intel SAF mode", .Changes = {{SectorSize, 0x1000}}, .WholeId = 0x46415349},
};

// The name is copied into the 48-byte gFlashPartName by its length alone, without a bounds check
// or a closing NUL. Checking here makes a name of 48 or more characters stop the build; 47
// characters still leave one zero to end the string.
static_assert(NamesFit(kJedecRows));

}  // namespace

extern "C" {

// The address is not used, because the id comes from a command and not from mapped flash. For a
// part answering 1F 44 01 the id is 0x01441F; its low word 0x441F finds the row with a fixed 512
// KiB, which also turns block erase off and sets the status-write enable opcode to 0x39.
// SpiReadFlashId fills only the low 24 bits, so the WholeId row, whose top byte is 0x46, can match
// only when gReadFlashId points to a different reader.
UINTN EFIAPI IdentifyJedecFlash(UINT64, FlashPart** PartOut) {
  // Taken from the array, so rows can be added or removed without a count to keep in step.
  constexpr UINTN kRowCount = sizeof(kJedecRows) / sizeof(kJedecRows[0]);
  // Addressing set-up is requested because this table also covers parts above 16 MiB, such as the
  // 64 MiB row, which three address bytes cannot reach in full.
  return IdentifyFromTable(&gJedecCommandSet, kJedecRows, kRowCount, TRUE, PartOut);
}

}  // extern "C"
