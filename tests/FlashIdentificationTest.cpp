// Identification of the flash part on simulated parts: every row of the three identifiers'
// tables, judged by the part tables' oracle, then the chain's outcomes and the fallback device.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFallbackFlash.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartManagement.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "tests/support/ExpectedIdentification.h"
#include "tests/support/IdentificationBoard.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe {
namespace {

using test::Command;
using test::SpiBoard;

// The three templates at load.
constexpr SpiCommandSet kSst25VfAtLoad = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3}, {0x05, 0},
                                          {0x9F, 2}, {0x01, 1}, {0x50, 0}, {0x06, 1}, 1, 4096};
// Among the three templates this is the one with a page size of 256; the other two program one
// byte at a time. It also has opcode 0x00 in the slot where the others carry 0x50.
constexpr SpiCommandSet kJedecAtLoad = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3}, {0x05, 0},
                                        {0x9F, 0}, {0x01, 1}, {0x00, 0}, {0x06, 0}, 256, 4096};
// Identifies with 0x90, while the other two templates use 0x9F. This decides which answer of the
// part the third identifier sees.
constexpr SpiCommandSet kSst25LfAtLoad = {{0x02, 3}, {0x03, 2}, {0x20, 3}, {0xD8, 3}, {0x05, 0},
                                          {0x90, 2}, {0x01, 1}, {0x50, 1}, {0x06, 0}, 1, 4096};

// The length is a fixed 26 bytes, nine opcode pairs and two sizes. A field added to SpiCommandSet
// needs this number raised, or it goes uncompared.
bool Same(const SpiCommandSet& a, const SpiCommandSet& b) { return std::memcmp(&a, &b, 26) == 0; }

constexpr uint32_t MiB = 0x100000;

// The answer a logged command received, first byte in bits 0-7; all ones when it was not sent.
uint32_t Received(const sim::SpiCommandLog& log, uint8_t opcode) {
  for (const sim::SpiCommand& c : log) {
    if (c.opcode != opcode) continue;
    uint32_t value = 0;
    for (size_t i = 0; i < c.received.size() && i < 3; ++i) value |= uint32_t{c.received[i]} << (8 * i);
    return value;
  }
  return 0xFFFFFF;
}

TEST(FlashIdentification, EveryRowIdentifiesAsThePartTablesSay) {
  // Hundreds of start-ups on one board, each on a freshly loaded image.
  sim::SpiCommandRecorder recorder;  // made first, so it outlives the part that writes to it
  test::IdentificationBoard board;
  board.spi().part().SetCommandSink(&recorder);
  for (const test::PartAnswers& answers : test::PartsForEveryRow()) {
    recorder.Clear();
    // The controller allows the ROM3 window, so a run of the addressing set-up shows in it.
    auto& image = board.Identify(answers.jedec_id, answers.id90, test::IdentificationBoard::Run::kSnapshotAndIdentification);

    // The oracle judges what the part actually answered.
    const sim::SpiCommandLog& log = recorder.log();
    const auto expected = test::ExpectedIdentification(Received(log, 0x9F), Received(log, 0x90), answers.jedec_id);
    ASSERT_TRUE(expected.has_value());
    SCOPED_TRACE(fmt::format("{} {:06X}", expected->name, expected->jedec_id));
    EXPECT_EQ(test::IdentificationMismatch(image, expected), "");
    const std::string name(*IMAGE_SYMBOL(image, gFlashPartName), 48);
    EXPECT_EQ(name, expected->name + std::string(48 - expected->name.size(), '\0'));

    // The identifier's own template holds the changes; the others are as at load.
    const SpiCommandSet& set = IMAGE_SYMBOL(image, gFlashPartDescriptor)->CommandSet;
    const SpiCommandSet* vf = IMAGE_SYMBOL(image, gSst25VfCommandSet);
    const SpiCommandSet* jedec = IMAGE_SYMBOL(image, gJedecCommandSet);
    const SpiCommandSet* lf_set = IMAGE_SYMBOL(image, gSst25LfCommandSet);
    const SpiCommandSet* used = expected->reader == test::Reader::kSst25Vf ? vf
                                : expected->reader == test::Reader::kJedec ? jedec
                                                                           : lf_set;
    EXPECT_TRUE(Same(set, *used));
    EXPECT_TRUE(used == vf || Same(*vf, kSst25VfAtLoad));
    EXPECT_TRUE(used == jedec || Same(*jedec, kJedecAtLoad));
    EXPECT_TRUE(used == lf_set || Same(*lf_set, kSst25LfAtLoad));

    // Each identifier reads with its template's own opcode; the SST 25LF one skips the set-up.
    const bool lf = expected->reader == test::Reader::kSst25Lf;
    // 0x90 clocks in a 24-bit address first (SST 25LF040A/080A datasheet: address 000000h
    // gives manufacturer, then device).
    // A row that looks past three bytes reads the identification once more, with six.
    std::vector<Command> reads = {{0x9F, {}, 3}, {0x9F, {}, 3}, {0x90, {0, 0, 0}, 3}};
    reads.resize(static_cast<size_t>(expected->reader) + 1);
    if (expected->long_id_read) reads.push_back({0x9F, {}, 6});
    const size_t read_count = reads.size();
    std::vector<Command> commands;
    for (const sim::SpiCommand& c : log) commands.push_back({c.opcode, {c.sent.begin(), c.sent.end()}, c.received.size()});
    ASSERT_GE(commands.size(), read_count);
    EXPECT_EQ(std::vector<Command>(commands.begin(), commands.begin() + read_count), reads);
    EXPECT_EQ(*IMAGE_SYMBOL(image, gRom3WindowEnabled), lf ? 0 : 1) << "addressing set-up";
    const std::vector<Command> setup(commands.begin() + read_count, commands.end());
    if (!lf && expected->capacity > 16 * MiB) {
      // Micron N25Q/MT25Q take 0xB7 only while write-enabled.
      const uint16_t word = expected->jedec_id & 0xFFFF;
      const bool micron = word == 0xBA20 || word == 0xBB20;
      std::vector<Command> enter =
          micron ? std::vector<Command>{{0x06, {}, 0}, {0xB7, {}, 0}, {0x04, {}, 0}}
                 : std::vector<Command>{{0xB7, {}, 0}};
      // Ids that parts with and without the 4-byte opcodes share: the SFDP header is read
      // first (this part has none). Id word 0x0201: the family byte after 0xB7, from the six
      // bytes the identification read, or read now.
      const uint32_t id = expected->jedec_id;
      if (id == 0x1940EF || id == 0x1920C2) enter.insert(enter.begin(), Command{0x5A, {0, 0, 0, 0}, 16});
      if (word == 0x0201 && !expected->long_id_read) enter.push_back({0x9F, {}, 6});
      EXPECT_EQ(setup, enter);
    } else {
      EXPECT_TRUE(setup.empty());
    }
  }
}

// Replaces the read of the id and sends no command. Its value fills all 32 bits, which a
// three-byte answer cannot do, so it can match only a row that compares the whole value.
BOOLEAN EFIAPI ReadIntelSafMode(const SpiCommandSet*, UINT32* id) {
  *id = 0x46415349;
  return TRUE;
}

TEST(FlashIdentification, TheWholeValueRowKeepsTheCapacity) {
  SpiBoard board;
  *IMAGE_SYMBOL(board.image, gReadFlashId) = ReadIntelSafMode;
  // Runs the identification without Start, so the log checked below holds nothing but what this
  // call sent.
  IMAGE_SYMBOL(board.image, IdentifyFlashPart)();
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(board.image, gFlashPartDescriptor);
  EXPECT_STREQ(d.Part.Name, "Intel SAF mode");
  EXPECT_EQ(d.Capacity, 0x2000000u);
  EXPECT_EQ(d.JedecId, 0x46415349u);
  // The id word is the low half of 0x46415349, cut the same way as for an ordinary three-byte id.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gFlashIdWord), 0x5349);
  EXPECT_EQ(d.Part.SectorSize, 0x1000u);
  // The reader sends nothing; the set-up leaves 4-byte addressing of the 32 MiB it keeps.
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0xE9, {}, 0}}));
  FlashPart* out = nullptr;
  EXPECT_EQ(IMAGE_SYMBOL(board.image, IdentifyJedecFlash)(0xFE000000, &out), 1u) << "recognised: 1";
  EXPECT_EQ(out, &d.Part);
}

TEST(SpiReadFlashId, SendsTheSetsOpcodeAndStoresTheThreeBytesInArrivalOrder) {
  SpiBoard board;
  // Starts as all ones so that the check also covers the top byte, which the three received bytes
  // do not fill: it must come out as 0.
  UINT32 id = 0xFFFFFFFF;
  EXPECT_EQ(IMAGE_SYMBOL(board.image, SpiReadFlashId)(IMAGE_SYMBOL(board.image, gJedecCommandSet), &id), TRUE);
  EXPECT_EQ(id, 0x1840EFu);
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x9F, {}, 3}}));
}

// A failed identification must leave the part pointer, name, descriptor and templates as they
// were, since an identifier that changed its template before rejecting the part would spoil a
// later run.
TEST(FlashIdentification, AnUnknownPartWithoutFallbackChangesNothing) {
  SpiBoard board(sim::SpiSubsystemConfig{.jedec_id = {0x12, 0x34, 0x16}});
  board.Start();  // the controller answers, so no fallback is set
  auto& image = board.image;
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFallbackIdentifier), nullptr);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom3WindowEnabled), 1) << "the start-up's own window detection";
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  // A null part pointer is how the rest of the image can tell that nothing was recognised.
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), nullptr);
  EXPECT_EQ(d.Part.Name, nullptr);
  EXPECT_EQ(d.JedecId, 0u);
  // The capacity reads 32 MiB although no part was recognised, so a nonzero capacity does not
  // prove that a part was found.
  EXPECT_EQ(d.Capacity, 0x2000000u);
  EXPECT_TRUE(Same(d.CommandSet, SpiCommandSet{}));
  EXPECT_TRUE(Same(*IMAGE_SYMBOL(image, gSst25VfCommandSet), kSst25VfAtLoad));
  EXPECT_TRUE(Same(*IMAGE_SYMBOL(image, gJedecCommandSet), kJedecAtLoad));
  EXPECT_TRUE(Same(*IMAGE_SYMBOL(image, gSst25LfCommandSet), kSst25LfAtLoad));
  EXPECT_EQ(std::string(*IMAGE_SYMBOL(image, gFlashPartName), 48), std::string(48, '\0'));
  FlashPart* out = nullptr;
  EXPECT_EQ(IMAGE_SYMBOL(image, IdentifyFallbackFlash)(0xFE000000, &out), 0u) << "no fallback set";
  EXPECT_EQ(out, nullptr);

  // Run again on a clean log to see the identification commands alone.
  IMAGE_SYMBOL(image, IdentifyFlashPart)();
  // All three identifiers have read and rejected the part. No mode command follows, so the
  // addressing set-up did not run.
  EXPECT_EQ(board.Commands(),
            (std::vector<Command>{{0x9F, {}, 3}, {0x9F, {}, 3}, {0x90, {0, 0, 0}, 3}}));
}

int gFallbackCalls = 0;
// Stands in for the fallback device and returns 0x0100: nonzero as a whole, but with a zero low
// byte. It counts its calls and checks the address it is given.
UINTN EFIAPI FallbackAnsweringHighByteOnly(UINT64 address, FlashPart**) {
  ++gFallbackCalls;
  EXPECT_EQ(address, 0xFE000000u);
  return 0x0100;
}

TEST(FlashIdentification, AResultWithLowByteZeroIsNoRecognition) {
  SpiBoard board(sim::SpiSubsystemConfig{.jedec_id = {0x12, 0x34, 0x16}});
  // The counter is global, so it is reset to keep the test independent of what ran before it.
  gFallbackCalls = 0;
  *IMAGE_SYMBOL(board.image, gFallbackIdentifier) = FallbackAnsweringHighByteOnly;
  // The call returns success even though no part was recognised; the null part pointer is what
  // tells the two apart. The single fallback call shows that the chain got that far, so the 0x0100
  // really was judged.
  EXPECT_EQ(IMAGE_SYMBOL(board.image, IdentifyFlashPart)(), EFI_SUCCESS);
  EXPECT_EQ(gFallbackCalls, 1);
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gFlashPart), nullptr);
}

TEST(FlashIdentification, WithoutAControllerTheFallbackDeviceReadsMemoryAndRefusesChanges) {
  // The first four bytes are distinct, so both the data and their order can be checked when they
  // are read through memory.
  SpiBoard board(sim::SpiSubsystemConfig{.contents = {0x11, 0x22, 0x33, 0x44},
                                         .controller = {.absent = true}});
  board.Start();
  auto& image = board.image;
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFallbackIdentifier), IMAGE_SYMBOL(image, InstallFallbackFlashDevice));
  const FlashPartDescriptor& d = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  FlashPart* part = *IMAGE_SYMBOL(image, gFlashPart);
  // An assertion, because the operations are called through this pointer further down.
  ASSERT_EQ(part, &IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part);
  EXPECT_EQ(std::string(*IMAGE_SYMBOL(image, gFlashPartName), 48),
            std::string("Unknown Flash Device") + std::string(28, '\0'));
  EXPECT_EQ(d.JedecId, 0x4B4E55u);
  EXPECT_EQ(d.Capacity, 0x2000000u);
  // Stays 0 although the low half of the id is 0x4E55, so the fallback leaves the id word alone.
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashIdWord), 0);
  EXPECT_TRUE(Same(d.CommandSet, SpiCommandSet{}));
  EXPECT_EQ(d.Part.PageSize, 1u);
  EXPECT_EQ(d.Part.SectorSize, 4096u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gReadFlashId), IMAGE_SYMBOL(image, FallbackReadFlashId));

  // The whole table: slots 0, 2, 3, 4 and 5 replaced; slot 1 stays the SPI erase, 6 to 9 stay.
  const FlashPartOperations& ops = part->Operations;
  // Puts the pointers into one vector in slot order, so one comparison covers the table and a
  // failure shows every slot at once.
  const std::vector<void*> slots = {
      reinterpret_cast<void*>(ops.Read),       reinterpret_cast<void*>(ops.EraseSector),
      reinterpret_cast<void*>(ops.EraseRange), reinterpret_cast<void*>(ops.Program),
      reinterpret_cast<void*>(ops.Unprotect),  reinterpret_cast<void*>(ops.Protect),
      reinterpret_cast<void*>(ops.BeginWrite), reinterpret_cast<void*>(ops.EndWrite),
      reinterpret_cast<void*>(ops.SectorInfo), reinterpret_cast<void*>(ops.ConvertPointers)};
  // PartProtect stands in both the unprotect and the protect slot, so on this device the two
  // operations are the same function.
  const std::vector<void*> expected_slots = {
      image.Lookup("FallbackPartRead"),       image.Lookup("PartEraseSector"),
      image.Lookup("FallbackPartEraseRange"), image.Lookup("FallbackPartProgram"),
      image.Lookup("PartProtect"),            image.Lookup("PartProtect"),
      image.Lookup("PartBeginWrite"),         image.Lookup("PartEndWrite"),
      image.Lookup("PartSectorInfo"),         image.Lookup("PartConvertPointers")};
  EXPECT_EQ(slots, expected_slots);

  // The installer and the fallback slot report a recognition in the low byte, with 1.
  FlashPart* out = nullptr;
  EXPECT_EQ(IMAGE_SYMBOL(image, InstallFallbackFlashDevice)(0xFE000000, &out), 1u);
  EXPECT_EQ(IMAGE_SYMBOL(image, IdentifyFallbackFlash)(0xFE000000, &out), 1u);
  EXPECT_EQ(out, part);

  uint8_t buffer[4] = {};
  UINT32 size = 4;
  // The refused read must leave both the size and the buffer alone. The next call depends on it,
  // since it reuses the size of 4 without setting it again.
  ops.Read(0xFF000000, buffer, &size, 0);
  EXPECT_EQ(size, 4u) << "Translate 0 copies nothing";
  EXPECT_EQ(buffer[0], 0);
  ops.Read(0xFF000000, buffer, &size, 1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  uint8_t one = 0;
  size = 1;
  // 0xFF000001 is flash offset 1, so the second byte, 0x22, is expected; this also shows that an
  // odd address is read exactly.
  ops.Read(0xFF000001, &one, &size, 1);
  EXPECT_EQ(one, 0x22) << "a read of one byte";
  EXPECT_EQ(size, 0u);

  EXPECT_EQ(ops.EraseRange(0xFF000000, 0x1000, 1), EFI_UNSUPPORTED);
  size = 4;
  // The buffer holds the bytes just read, and the size of 4 must come back unchanged, so a caller
  // sees that nothing was written.
  EXPECT_EQ(ops.Program(0xFF000000, buffer, &size, 1), FALSE);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(board.spi.part().contents()[0], 0x11);

  UINT32 id = 0;
  // Calls through the installed pointer, as the identifiers do, and must get an answer although no
  // controller is there to send a command.
  EXPECT_EQ((*IMAGE_SYMBOL(image, gReadFlashId))(&d.CommandSet, &id), TRUE);
  EXPECT_EQ(id, 0x4B4E55u) << "the identification read answers \"UNK\"";
}

}  // namespace
}  // namespace lvdsdxe
