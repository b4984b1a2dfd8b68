// Where the LVDS setup bytes come from, which store they go to, how the store is searched and
// patched, and how every failure ends: each case is one whole boot on the simulated board.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "LVDS/LVDSDxe.h"
#include "sim/Board.h"
#include "tests/support/TraceLocationLines.h"

namespace lvdsdxe {
namespace {

using sim::NvramStore;

constexpr EFI_GUID kOtherGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint64_t kRecord = 0x200;  // the default board's record, in the main store

// Holds copies of both stores because the board is a local of BootOn and is gone once this is
// returned.
struct Outcome {
  sim::BootResult boot;
  std::vector<uint8_t> main;    // the main store after the boot
  std::vector<uint8_t> backup;  // the backup store after the boot
  std::vector<uint16_t> lines;  // LVDSDxe trace locations, in order
  std::vector<std::string> texts;  // their messages as formatted
};

Outcome BootOn(sim::BoardConfig config) {
  sim::Board board(std::move(config));
  // Taken before Boot, since the trace locations are worked out from the starting CMOS contents
  // together with the accesses the boot logged.
  const auto cmos_before = board.cmos().extended();
  Outcome outcome{board.Boot(), {}, {}, {}, {}};
  const auto main = board.Store(NvramStore::kMain);
  const auto backup = board.Store(NvramStore::kBackup);
  outcome.main.assign(main.begin(), main.end());
  outcome.backup.assign(backup.begin(), backup.end());
  const auto locations = test::TraceLocations(cmos_before, outcome.boot.cmos_accesses);
  outcome.lines = test::LinesOf(locations, "LVDSDxe");
  // Every message of the driver's boot is ordinary, so each one left its location.
  EXPECT_EQ(locations.size(), outcome.boot.trace_texts.size());
  // The i-th location is taken to belong to the i-th message. A failed EXPECT_EQ does not stop the
  // test, so both bounds are checked to keep the index valid when the counts differ.
  for (size_t i = 0; i < locations.size() && i < outcome.boot.trace_texts.size(); ++i) {
    if (locations[i].file == "LVDSDxe") outcome.texts.push_back(outcome.boot.trace_texts[i]);
  }
  return outcome;
}

// A board whose store record holds bytes no source supplies, so every source leads to a patch.
sim::BoardConfig WithStaleRecord() {
  sim::BoardConfig config;
  // Relies on the default configuration having a record. 0x77 is in none of the cases' sources nor
  // in the defaults 2 and 0, so a pair that stays 0x77 shows that nothing was patched.
  config.nvram.record->bytes = {0x77, 0x77};
  return config;
}

// The name takes offsets 0 to 12, one more byte follows at 13, and the control and panel bytes
// stand at 14 and 15. For kRecord that is 0x20E and 0x20F. The indexing is unchecked, so
// name_offset + 15 must lie inside the store.
std::vector<uint8_t> SetupBytesAt(const std::vector<uint8_t>& store, uint64_t name_offset) {
  return {store[name_offset + 14], store[name_offset + 15]};
}

// The described list as bytes, with `edit` applied: for lists no description can make.
std::vector<uint8_t> RawList(const sim::HobListDescription& description, void (*edit)(std::vector<uint8_t>&)) {
  const auto image = sim::HobListImage::Build(description);
  std::vector<uint8_t> bytes(image.bytes().begin(), image.bytes().end());
  edit(bytes);
  return bytes;
}

sim::HobDescription ResourceHob() { return {EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, std::vector<uint8_t>(40, 0)}; }
sim::HobDescription LvdsHob(uint8_t control, uint8_t panel) { return sim::GuidHob(gLvdsSetupHobGuid, {control, panel}); }

// HOBs laid one after another with exactly the lengths given, between the hand-off HOB and
// the end HOB: no padding, so a HOB may start at any address.
std::vector<uint8_t> Unpadded(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& hobs) {
  // Borrows the hand-off HOB from the builder: an empty description gives that HOB plus the 8-byte
  // end HOB, and cutting off the last 8 bytes leaves the list open for more.
  const auto empty = sim::HobListImage::Build({});
  std::vector<uint8_t> bytes(empty.bytes().begin(), empty.bytes().end() - 8);  // without the end HOB
  for (const auto& [type, body] : hobs) {
    // HobLength counts the 8-byte header as well as the body: an 18-byte body gives 26. The field
    // has 16 bits, so the cast keeps the value only for bodies of up to 65527 bytes.
    const uint16_t length = static_cast<uint16_t>(8 + body.size());
    // The generic HOB header, low byte first: 16-bit type, 16-bit length and four reserved bytes.
    // Type 0x0104 is laid down as 04 01.
    bytes.insert(bytes.end(), {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                               static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0, 0, 0});
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  bytes.insert(bytes.end(), {0xFF, 0xFF, 8, 0, 0, 0, 0, 0});
  return bytes;
}

// The data of a GUID extension HOB begins after its 16-byte name, so control and panel are at body
// offsets 16 and 17.
std::vector<uint8_t> LvdsHobBody(uint8_t control, uint8_t panel) {
  std::vector<uint8_t> body(sizeof(EFI_GUID) + 2);
  std::memcpy(body.data(), &gLvdsSetupHobGuid, sizeof(EFI_GUID));
  body[16] = control;
  body[17] = panel;
  return body;
}

// A list of the hand-off and end HOBs, then a GUID extension HOB with the given body and another
// end HOB: bytes that stand behind the list's end.
std::vector<uint8_t> BehindTheEnd(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes = Unpadded({});
  const std::vector<uint8_t> after = Unpadded({{EFI_HOB_TYPE_GUID_EXTENSION, body}});
  const auto empty = sim::HobListImage::Build({});
  // Both lists open with the same hand-off HOB, whose size is the empty list's size less the
  // 8-byte end HOB. Skipping that much of `after` appends just the extra HOB and the second end
  // HOB, giving hand-off, end, GUID extension, end.
  bytes.insert(bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(empty.bytes().size() - 8), after.end());
  return bytes;
}

// The hand-off HOB is 56 bytes, so the second HOB starts there, with its length field behind the
// 2-byte type. No bytes are moved or removed, so the HOBs that follow are still present.
void SetSecondHobLength(std::vector<uint8_t>& bytes, uint16_t length) { std::memcpy(&bytes[56 + 2], &length, 2); }

// Where a case has an LVDS setup HOB, its bytes differ from the variable's 05, 06, so the patched
// record tells which source was used. The GetVariable count, the first trace lines and the message
// texts must then agree with it.
TEST(LvdsSetupSource, HobFirstThenTheVariable) {
  struct Case {
    const char* what;
    sim::HobConfig hob;
    std::vector<uint8_t> expected;
    bool reads_variable;
  };
  auto raw = [](std::vector<uint8_t> bytes) {
    sim::HobConfig hob;
    hob.raw = std::move(bytes);
    return hob;
  };
  // The `others` come before the LVDS setup HOB in the list. The case with two LVDS setup HOBs
  // depends on that: 0x33, 0x44 must be the first pair the walk meets.
  auto described = [](std::vector<sim::HobDescription> others, std::optional<std::array<uint8_t, 2>> lvds) {
    sim::HobConfig hob;
    hob.others = std::move(others);
    hob.lvds_setup = lvds;
    return hob;
  };
  // A valid LVDS setup HOB stands behind the resource HOB whose length is broken. Falling back to
  // the variable therefore shows that the walk stopped there and did not step on by some other
  // amount.
  const sim::HobListDescription zero_length_first = {{ResourceHob(), LvdsHob(0x11, 0x22)}};
  // Some sizes are there to catch a wrong step. The one-byte resource body makes a 9-byte HOB, so
  // the next one starts at offset 56 + 9 = 65. The 300-byte body gives a HobLength of at least 308
  // (0x134), whose low byte alone would lead into the body's zeros. The low byte of 0x0104 equals
  // the GUID extension type, 4, so the type must be compared in full.
  const Case cases[] = {
      {"the LVDS setup HOB", described({}, {{0x11, 0x22}}), {0x11, 0x22}, false},
      {"only the hand-off and end HOBs", described({}, std::nullopt), {0x05, 0x06}, true},
      {"a first HOB that is the end HOB", raw({0xFF, 0xFF, 8, 0, 0, 0, 0, 0}), {0x05, 0x06}, true},
      {"a GUID HOB of another name before it",
       described({sim::GuidHob(kOtherGuid, {0xAA, 0xBB})}, {{0x11, 0x22}}), {0x11, 0x22}, false},
      {"two LVDS setup HOBs: the first in list order", described({LvdsHob(0x33, 0x44)}, {{0x11, 0x22}}),
       {0x33, 0x44}, false},
      {"HOBs of other types before it", described({ResourceHob(), {EFI_HOB_TYPE_CPU, {0, 0, 0, 0, 0, 0, 0, 0}}}, {{0x11, 0x22}}),
       {0x11, 0x22}, false},
      {"a HobLength of 0 ends the walk",
       raw(RawList(zero_length_first, [](std::vector<uint8_t>& b) { SetSecondHobLength(b, 0); })),
       {0x05, 0x06}, true},
      {"a HobLength below a header ends the walk",
       raw(RawList(zero_length_first, [](std::vector<uint8_t>& b) { SetSecondHobLength(b, 7); })),
       {0x05, 0x06}, true},
      {"a list without its end HOB",
       raw(RawList({}, [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); })), {0x05, 0x06}, true},
      {"an LVDS setup HOB at an odd address",
       raw(Unpadded({{EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, {0}}, {EFI_HOB_TYPE_GUID_EXTENSION, LvdsHobBody(0x11, 0x22)}})),
       {0x11, 0x22}, false},
      {"an LVDS setup HOB too short for its bytes is passed over",
       described({sim::GuidHob(gLvdsSetupHobGuid, {})}, {{0x11, 0x22}}), {0x11, 0x22}, false},
      {"only a too-short LVDS setup HOB", described({sim::GuidHob(gLvdsSetupHobGuid, {})}, std::nullopt),
       {0x05, 0x06}, true},
      {"a HOB of 256 bytes or more is stepped over by its whole 16-bit length",
       described({{EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, std::vector<uint8_t>(300, 0)}}, {{0x11, 0x22}}), {0x11, 0x22}, false},
      {"a HOB of a header alone is stepped over",
       raw(Unpadded({{EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, {}}, {EFI_HOB_TYPE_GUID_EXTENSION, LvdsHobBody(0x11, 0x22)}})),
       {0x11, 0x22}, false},
      {"a HOB of another type holding the name is not taken",
       raw(Unpadded({{EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, LvdsHobBody(0x99, 0x99)},
                     {EFI_HOB_TYPE_GUID_EXTENSION, LvdsHobBody(0x11, 0x22)}})),
       {0x11, 0x22}, false},
      {"a type is 16 bits: 0x0104 is no GUID extension",
       raw(Unpadded({{0x0104, LvdsHobBody(0x99, 0x99)}, {EFI_HOB_TYPE_GUID_EXTENSION, LvdsHobBody(0x11, 0x22)}})),
       {0x11, 0x22}, false},
      {"an LVDS setup HOB behind the end HOB is not read", raw(BehindTheEnd(LvdsHobBody(0x11, 0x22))), {0x05, 0x06},
       true},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config = WithStaleRecord();
    config.hob = c.hob;
    config.lvds_setup_variable = {{0x05, 0x06}};
    const Outcome outcome = BootOn(std::move(config));
    EXPECT_EQ(outcome.boot.status, EFI_SUCCESS) << c.what;
    EXPECT_EQ(SetupBytesAt(outcome.main, kRecord), c.expected) << c.what;
    EXPECT_EQ(outcome.boot.setup.has_value() && outcome.boot.setup->source == sim::SetupSource::kHob, !c.reads_variable)
        << c.what;
    size_t reads = 0;
    // The comparison adds 0 or 1. With a usable HOB the variable service must not be called at
    // all, otherwise exactly once.
    for (const auto& call : outcome.boot.service_calls) reads += call.member == "GetVariable";
    EXPECT_EQ(reads, c.reads_variable ? 1u : 0u) << c.what;
    const std::vector<uint16_t> hob_lines = {150, 151};
    const std::vector<uint16_t> variable_lines = {24, 25};
    EXPECT_EQ(std::vector<uint16_t>(outcome.lines.begin(), outcome.lines.begin() + 2),
              c.reads_variable ? variable_lines : hob_lines)
        << c.what;
    // %X prints no leading zeros, so 0x05 is expected as 5 and 0x11 as 11.
    char control[40], panel[40];
    std::snprintf(control, sizeof control, "%s->LvdsControl = %X\r\n", c.reads_variable ? "LvdsSetup" : "LvdsSetupHob",
                  c.expected[0]);
    std::snprintf(panel, sizeof panel, "%s->PanelType = %X\r\n", c.reads_variable ? "LvdsSetup" : "LvdsSetupHob",
                  c.expected[1]);
    ASSERT_GE(outcome.texts.size(), 2u) << c.what;
    EXPECT_EQ(std::vector<std::string>(outcome.texts.begin(), outcome.texts.begin() + 2),
              (std::vector<std::string>{control, panel}))
        << c.what;
  }
}

TEST(LvdsSetupSource, NoHobListInTheConfigurationTableTakesTheVariable) {
  sim::BoardConfig config = WithStaleRecord();
  config.hob.published = false;
  config.lvds_setup_variable = {{0x05, 0x06}};
  const Outcome outcome = BootOn(std::move(config));
  EXPECT_EQ(SetupBytesAt(outcome.main, kRecord), (std::vector<uint8_t>{0x05, 0x06}));
}

// An error status gives both defaults even when data was already written. Otherwise a byte the
// variable does not supply takes its own default, 2 for LvdsControl and 0 for PanelType.
TEST(LvdsSetupSource, TheVariableSuppliesItsBytesAndTheDefaultsTheRest) {
  struct Case {
    const char* what;
    // nullopt means there is no such variable; an empty vector is a variable that exists without
    // data.
    std::optional<std::vector<uint8_t>> variable;
    std::optional<EFI_STATUS> fault;
    std::vector<uint8_t> expected;
    std::optional<EFI_STATUS> after_data{};  // returned once the data is written
  };
  // UEFI marks errors with the top bit of the status; 4 and 5 lack it and are warnings. Status 4
  // ends in 2, 0 because no byte came with it, while status 5 with both bytes keeps 05, 06.
  const Case cases[] = {
      {"no variable", std::nullopt, std::nullopt, {2, 0}},
      {"two bytes", {{0x05, 0x06}}, std::nullopt, {0x05, 0x06}},
      {"three bytes: too small a buffer", {{0x05, 0x06, 0x07}}, std::nullopt, {2, 0}},
      {"one byte: LvdsControl alone, PanelType its default", {{0x05}}, std::nullopt, {0x05, 0}},
      {"no bytes: both defaults", {{}}, std::nullopt, {2, 0}},
      {"a failing variable service", {{0x05, 0x06}}, EFI_DEVICE_ERROR, {2, 0}},
      {"a warning that supplies no bytes: both defaults", {{0x05, 0x06}}, EFI_STATUS{4} /* EFI_WARN_BUFFER_TOO_SMALL */, {2, 0}},
      {"a warning with the bytes is no error", {{0x05, 0x06}}, std::nullopt, {0x05, 0x06},
       EFI_STATUS{5} /* EFI_WARN_STALE_DATA */},
      {"an error after the bytes were written: both defaults", {{0x05, 0x06}}, std::nullopt, {2, 0},
       EFI_DEVICE_ERROR},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config = WithStaleRecord();
    config.hob.lvds_setup.reset();
    config.lvds_setup_variable = c.variable;
    config.faults.get_variable = c.fault;
    config.faults.get_variable_after_data = c.after_data;
    const Outcome outcome = BootOn(std::move(config));
    EXPECT_EQ(SetupBytesAt(outcome.main, kRecord), c.expected) << c.what;
    // The trace is the same in each case: the driver goes on to search and patch whether the bytes
    // came from the variable or are defaults.
    EXPECT_EQ(outcome.lines, (std::vector<uint16_t>{24, 25, 91, 71, 72, 77, 101, 107, 111, 119})) << c.what;
  }
}

// The record is the caller's, so the bytes a short variable leaves unsupplied take the defaults
// whatever the record held before the call.
TEST(LvdsSetupSource, TheVariableReaderSetsBothBytesOfTheCallersRecord) {
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> variable;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"no variable", std::nullopt, {2, 0}},
      {"two bytes", {{0x05, 0x06}}, {0x05, 0x06}},
      {"one byte", {{0x05}}, {0x05, 0}},
      {"no bytes", {{}}, {2, 0}},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config;
    config.hob.lvds_setup.reset();
    config.lvds_setup_variable = c.variable;
    sim::Board board(std::move(config));
    board.Boot();  // sets the driver's service pointers
    // Neither value is a default or in a case's variable, so a byte the reader leaves alone would
    // show.
    LvdsSetup record = {0xAA, 0xBB};
    IMAGE_SYMBOL(board.image(), ReadLvdsSetupVariable)(&record);
    EXPECT_EQ((std::vector<uint8_t>{record.LvdsControl, record.PanelType}), c.expected) << c.what;
  }
}

// Both stores get a stale record, at different offsets, so the patch shows which one was used.
// E0/F0 selects the backup; changing just one of the two flags, as in E0/FF or FF/F0, already
// falls back to the main store.
TEST(NvramStoreSelection, TheBackupStoreOnlyForMainE0AndBackupF0) {
  struct Case {
    uint8_t main_flag;
    uint8_t backup_flag;
    uint64_t expected;
  };
  const Case cases[] = {
      {0xE0, 0xF0, 0xFFC00000}, {0xE0, 0xFF, 0xFFBE0000}, {0xF0, 0xF0, 0xFFBE0000},
      {0xFF, 0xF0, 0xFFBE0000}, {0xE0, 0xE0, 0xFFBE0000}, {0xFF, 0xFF, 0xFFBE0000},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config;
    config.nvram.main_flag = c.main_flag;
    config.nvram.backup_flag = c.backup_flag;
    config.nvram.record = sim::NvramBytes{NvramStore::kMain, kRecord, {0x77, 0x77}};
    config.nvram.patches.push_back(
        {NvramStore::kBackup, 0x1000, {'L', 'V', 'D', 'S', 'S', 'e', 't', 'u', 'p', 'D', 'a', 't', 'a', 0, 0x77, 0x77}});
    const Outcome outcome = BootOn(std::move(config));
    SCOPED_TRACE(testing::Message() << std::hex << int{c.main_flag} << "/" << int{c.backup_flag});
    EXPECT_EQ(outcome.boot.store_address, c.expected);
    const std::vector<uint8_t> patched = {1, 3};
    const std::vector<uint8_t> stale = {0x77, 0x77};
    const bool backup = c.expected == 0xFFC00000;
    EXPECT_EQ(SetupBytesAt(outcome.main, kRecord), backup ? stale : patched);
    EXPECT_EQ(SetupBytesAt(outcome.backup, 0x1000), backup ? patched : stale);
  }
}

// The store's search: the first match only, and a byte that breaks a partial match is not
// tested again as a new start.
TEST(NvramStoreSearch, PatchesOnlyTheFirstUsableMatch) {
  const std::vector<uint8_t> name = {'L', 'V', 'D', 'S', 'S', 'e', 't', 'u', 'p', 'D', 'a', 't', 'a'};
  // Removes the default record at 0x200, which would otherwise be one more match.
  auto with = [&](std::vector<sim::NvramBytes> patches) {
    sim::BoardConfig config;
    config.nvram.record.reset();
    config.nvram.patches = std::move(patches);
    return config;
  };
  auto named = [&](std::vector<uint8_t> before, std::vector<uint8_t> after) {
    before.insert(before.end(), name.begin(), name.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };

  {  // Twice present: only the first is inspected and patched.
    const Outcome o = BootOn(with({{NvramStore::kMain, 0x100, named({}, {0, 0x77, 0x77})},
                                {NvramStore::kMain, 0x300, named({}, {0, 0x77, 0x77})}}));
    EXPECT_EQ(SetupBytesAt(o.main, 0x100), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(SetupBytesAt(o.main, 0x300), (std::vector<uint8_t>{0x77, 0x77}));
  }
  {  // A leading L: the name's own L breaks the partial match and is not tested again.
    // The L at 0 matches, the L at 1 is compared with V and fails, and the search starts afresh at
    // the V at 2. The complete name at 1 to 13 is thus passed over.
    const Outcome o = BootOn(with({{NvramStore::kMain, 0, named({'L'}, {0, 0x77, 0x77})}}));
    EXPECT_EQ(o.boot.write_backs, 0u);
    // 107 is left when the name is found, and 111 when the bytes differ and are written back;
    // without a match both are missing.
    EXPECT_EQ(o.lines, (std::vector<uint16_t>{150, 151, 91, 71, 72, 77, 101, 119}));
  }
  {  // The byte behind the name is neither inspected nor changed.
    const Outcome o = BootOn(with({{NvramStore::kMain, 0x100, named({}, {0x99, 0x77, 0x77})}}));
    EXPECT_EQ(o.main[0x100 + 13], 0x99);
    EXPECT_EQ(SetupBytesAt(o.main, 0x100), (std::vector<uint8_t>{1, 3}));
  }
  {  // Equal bytes: found, nothing written, the read's status.
    const Outcome o = BootOn(with({{NvramStore::kMain, 0x100, named({}, {0, 1, 3})}}));
    EXPECT_EQ(o.boot.status, EFI_SUCCESS);
    EXPECT_EQ(o.boot.write_backs, 0u);
    EXPECT_EQ(o.lines, (std::vector<uint16_t>{150, 151, 91, 71, 72, 77, 101, 107, 119}));
  }
}

TEST(NvramStoreSearch, AMatchWhoseSetupBytesWouldLieBeyondTheBufferIsNotUsed) {
  struct Case {
    uint64_t name_offset;
    bool patched;
  };
  // The name's last byte at p = offset + 12; its setup bytes at p + 2 and p + 3.
  const Case cases[] = {{0x1FFF0, true}, {0x1FFF1, false}, {0x1FFF2, false}, {0x1FFF3, false}};
  // At 0x1FFF0, p is 0x1FFFC and the setup bytes are the last two of the 0x20000-byte buffer,
  // 0x1FFFE and 0x1FFFF. One further, p + 3 is 0x20000 and outside. At 0x1FFF3 the name still ends
  // on the last byte, so a full match has to be refused.
  for (const Case& c : cases) {
    sim::BoardConfig config;
    config.nvram.record.reset();
    config.nvram.patches.push_back(
        {NvramStore::kMain, c.name_offset, {'L', 'V', 'D', 'S', 'S', 'e', 't', 'u', 'p', 'D', 'a', 't', 'a'}});
    sim::Board board(std::move(config));
    const std::vector<uint8_t> before = board.ExportState().flash;
    const sim::BootResult boot = board.Boot();
    EXPECT_EQ(boot.status, EFI_SUCCESS) << c.name_offset;
    EXPECT_EQ(boot.write_backs, c.patched ? 1u : 0u) << c.name_offset;
    const std::vector<uint8_t> after = board.ExportState().flash;
    EXPECT_EQ(after == before, !c.patched) << c.name_offset;
    if (c.patched) {
      // The main store begins at 0xBE0000 in the exported flash, so these are its last two bytes.
      EXPECT_EQ(after[0xBE0000 + 0x1FFFE], 1);
      EXPECT_EQ(after[0xBE0000 + 0x1FFFF], 3);
    }
  }
}

// Each failure of the store update: the entry's status, what was read and written, and that
// the tear-down released the start-up's buffers with no pool memory left behind.
TEST(NvramStoreUpdate, EveryFailureEndsWithItsStatusAndReleasesEverything) {
  struct Case {
    const char* what;
    void (*configure)(sim::BoardConfig&);
    EFI_STATUS status;
    size_t reads;
    size_t write_backs;
    std::vector<uint16_t> lines;
  };
  const std::vector<uint16_t> hob = {150, 151};
  auto with = [&](std::vector<uint16_t> rest) {
    std::vector<uint16_t> lines = hob;
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
  };
  // The trace shows how far the update got: 91 comes even without the flash service, 101 is the
  // last line when the allocation fails, and 119 follows once the read was tried, whether or not
  // it worked. The short read of 0x1000 bytes contains the whole record at 0x200 to 0x20F, so
  // searching it would have led to a write-back.
  const Case cases[] = {
      {"no flash service", [](sim::BoardConfig& c) { c.protocols.flash_service = false; }, EFI_UNSUPPORTED, 0, 0,
       with({91})},
      {"the 128 KiB allocation fails", [](sim::BoardConfig& c) { c.faults.pool.failing_sizes = {0x20000}; },
       EFI_OUT_OF_RESOURCES, 0, 0, with({91, 71, 72, 77, 101})},
      {"the read fails", [](sim::BoardConfig& c) { c.faults.flash_service.read_error = EFI_DEVICE_ERROR; },
       EFI_DEVICE_ERROR, 1, 0, with({91, 71, 72, 77, 101, 119})},
      {"a short read ending after the record is neither searched nor written back",
       [](sim::BoardConfig& c) { c.faults.flash_service.short_read = 0x1000; }, EFI_DEVICE_ERROR, 1, 0,
       with({91, 71, 72, 77, 101, 119})},
      {"the write-back fails", [](sim::BoardConfig& c) { c.faults.flash_service.write_error = EFI_WRITE_PROTECTED; },
       EFI_WRITE_PROTECTED, 1, 1, with({91, 71, 72, 77, 101, 107, 111, 119})},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config;
    c.configure(config);
    sim::Board board(std::move(config));
    const auto cmos_before = board.cmos().extended();
    const std::vector<uint8_t> flash_before = board.ExportState().flash;
    const sim::BootResult boot = board.Boot();
    // After a machine fault the remaining checks would say little, so the test stops. The message,
    // with its dereference of the fault, is built only on failure.
    ASSERT_FALSE(boot.fault) << c.what << ": " << *boot.fault;
    EXPECT_EQ(boot.status, c.status) << c.what;
    const sim::FlashService* service = board.flash_service();
    EXPECT_EQ(service ? service->reads().size() : 0, c.reads) << c.what;
    EXPECT_EQ(service ? service->write_backs().size() : 0, c.write_backs) << c.what;
    // This holds for the failed write-back too: the attempt is counted above but changes no byte.
    EXPECT_EQ(board.ExportState().flash, flash_before) << c.what << ": the store is untouched";
    EXPECT_EQ(test::LinesOf(test::TraceLocations(cmos_before, boot.cmos_accesses), "LVDSDxe"), c.lines) << c.what;
    EXPECT_TRUE(board.uefi().pool().live().empty()) << c.what << ": the tear-down freed the buffers";
    EXPECT_TRUE(boot.leaks.empty()) << c.what;
    EXPECT_TRUE(boot.service_problems.empty()) << c.what;
  }
}

TEST(NvramStoreUpdate, AReadThatReturnsAWarningIsSearchedAndPatched) {
  sim::BoardConfig config;
  // The length covers the entire 128 KiB store, so only the status sets this read apart from an
  // ordinary one.
  config.faults.flash_service.short_read = 0x20000;  // every byte read ...
  config.faults.flash_service.short_read_status = EFI_STATUS{5};  // ... with EFI_WARN_STALE_DATA
  sim::Board board(std::move(config));
  const sim::BootResult boot = board.Boot();
  EXPECT_EQ(boot.status, EFI_SUCCESS) << "the write-back's status";
  EXPECT_EQ(board.flash_service()->write_backs().size(), 1u);
}

}  // namespace
}  // namespace lvdsdxe
