// The entry point's fixed sequence: the libraries' start-up in order, the driver's entry, and
// the tear-down after a failed entry; with the boot-script buffers and the chipset MMIO base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "LVDS/LVDSDxe.h"
#include "Library/ZorCspSmmBootScriptLib/ZorCspSmmBootScriptLib.h"
#include "chipset/ChipsetMmioBase.h"
#include "core/HobList.h"
#include "core/LibraryServices.h"
#include "core/ModuleEntry.h"
#include "sim/Board.h"
#include "tests/support/BareBoard.h"
#include "tests/support/TraceLocationLines.h"

namespace lvdsdxe {
namespace {

// The service calls of a boot as "member(arguments)", without PCD reads and address texts.
std::vector<std::string> Calls(const sim::BootResult& boot) {
  // Arguments that depend on where something was allocated are blanked, so that the list can be
  // compared with fixed texts. AllocatePool keeps its arguments, because type and size are the
  // same on every run.
  std::vector<std::string> calls;
  for (const sim::ServiceCall& call : boot.service_calls) {
    if (call.member.starts_with("PCD_PROTOCOL.")) continue;
    std::string arguments = call.arguments;
    if (call.member == "FreePool" || call.member == "CloseEvent" || call.member.starts_with("FLASH")) arguments = "";
    calls.push_back(call.member + "(" + arguments + ")");
  }
  return calls;
}

// Time of the first call that matches both texts exactly. A call that never happened counts as
// infinitely late: a check that something came after it fails, but a check that something came
// before it passes, so the call's presence has to be checked separately.
uint64_t TimeOfFirst(const sim::BootResult& boot, const std::string& member, const std::string& arguments) {
  auto it = std::ranges::find_if(boot.service_calls, [&](const sim::ServiceCall& c) {
    return c.member == member && c.arguments == arguments;
  });
  return it == boot.service_calls.end() ? UINT64_MAX : it->time_ns;
}

TEST(LibraryStartup, RunsEveryStepInOrderBeforeTheDriversEntry) {
  sim::Board board;
  const sim::BootResult boot = board.Boot();
  ASSERT_EQ(boot.status, EFI_SUCCESS);
  // The entries up to the 8-byte allocation belong to the start-up. From the flash service lookup
  // on they are the driver's: it allocates a 128 KiB boot-services buffer, reads, writes back and
  // frees the buffer.
  EXPECT_EQ(Calls(boot), (std::vector<std::string>{
                             "LocateProtocol(gPcdProtocolGuid)",
                             "LocateProtocol(gEfiPcdProtocolGuid)",
                             "LocateProtocol(gPcdProtocolGuid)",
                             "AllocatePool(EfiRuntimeServicesData, 32)",
                             "AllocatePool(EfiRuntimeServicesData, 100)",
                             "AllocatePool(EfiRuntimeServicesData, 8)",
                             "LocateProtocol(gFlashServiceProtocolGuid)",
                             "AllocatePool(EfiBootServicesData, 131072)",
                             "FLASH_SERVICE_PROTOCOL.Read()",
                             "FLASH_SERVICE_PROTOCOL.WriteBack()",
                             "FreePool()",
                         }));
  // The SPI flash library's start-up (identification by 0x9F) runs after the chipset steps and
  // before the driver's entry.
  auto identification = std::ranges::find(boot.spi_commands, uint8_t{0x9F}, &sim::SpiCommand::opcode);
  ASSERT_NE(identification, boot.spi_commands.end());
  // The 8-byte allocation is the last chipset step visible among the service calls, so it serves
  // as the marker for the end of those steps.
  EXPECT_GT(identification->time_ns, TimeOfFirst(boot, "AllocatePool", "EfiRuntimeServicesData, 8"));
  // The flash service's own commands come later, from the store update.
  for (const sim::SpiCommand& c : boot.spi_commands) {
    // The path tells the two users of the flash apart: the library drives the controller itself,
    // so its commands must all precede the driver's first lookup.
    if (c.path == sim::SpiPath::kController) {
      EXPECT_LT(c.time_ns, TimeOfFirst(boot, "LocateProtocol", "gFlashServiceProtocolGuid"));
    }
  }

  sim::FirmwareImage& image = board.image();
  EFI_SYSTEM_TABLE* st = board.uefi().system_table();
  // The library and the driver keep separate copies of the three table pointers. Both sets must
  // come from the one system table passed to the entry point.
  EXPECT_EQ(*IMAGE_SYMBOL(image, gSystemTable), st);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gBootServices), st->BootServices);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRuntimeServices), st->RuntimeServices);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gDriverSystemTable), st);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gDriverBootServices), st->BootServices);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gDriverRuntimeServices), st->RuntimeServices);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gSpiHobList), board.uefi().hob_list()->first());
  EXPECT_EQ(*IMAGE_SYMBOL(image, gChipsetMmioBase), reinterpret_cast<VOID*>(0xFED80000));
  EXPECT_EQ(*IMAGE_SYMBOL(image, gAddressChangeEvent), nullptr) << "LvdsDxe is not SbRun";
}

TEST(LibraryStartup, NeverFailsAsAWhole) {
  // Every library meets trouble: no PCD protocol, no pool, no SPI controller, no HOB list.
  sim::BoardConfig config;
  config.protocols.pcd = false;
  config.protocols.efi_pcd = false;
  // The start-up of a normal boot makes three pool requests, so failing the first eight leaves
  // none of them to succeed.
  config.faults.pool.failing_calls = {1, 2, 3, 4, 5, 6, 7, 8};
  config.spi.controller.absent = true;
  config.hob.published = false;
  sim::Board board(std::move(config));
  sim::FirmwareImage& image = board.LoadImage();
  // Calls the start-up directly, without the driver's entry, so the status is that of the
  // libraries alone.
  EXPECT_EQ(IMAGE_SYMBOL(image, RunLibraryStartup)(nullptr, board.uefi().system_table()), EFI_SUCCESS);
  // The last step ran regardless: the fallback device is the flash part.
  EXPECT_EQ(*IMAGE_SYMBOL(image, gFlashPart), &IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part);
}

TEST(LibraryStartup, ClearsTheScriptAndRegisterBuffersButNotTheWorkArea) {
  sim::Board board;
  ASSERT_EQ(board.Boot().status, EFI_SUCCESS);
  sim::FirmwareImage& image = board.image();
  const auto* script = static_cast<const uint8_t*>(*IMAGE_SYMBOL(image, gBooScriptBuffer));
  const auto* reg = static_cast<const uint8_t*>(*IMAGE_SYMBOL(image, gRegBuffer));
  const auto* work = static_cast<const uint8_t*>(*IMAGE_SYMBOL(image, gBootScriptWorkArea));
  // The lengths here and below repeat the sizes requested at start-up: 100 bytes for the script, 8
  // for the registers and 32 for the work area. A successful boot keeps all three, so they can
  // still be read.
  EXPECT_TRUE(std::all_of(script, script + 100, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(reg, reg + 8, [](uint8_t b) { return b == 0; }));
  // The pool fills a new block with this value, so finding it in every byte shows that nothing
  // wrote to the work area.
  EXPECT_TRUE(std::all_of(work, work + 32, [](uint8_t b) { return b == sim::Pool::kFreshFill; }));
}

// What the tear-down releases, by how the start-up and the driver's entry went.
TEST(LocateHobList, TakesTheFirstHobListEntryOfTheConfigurationTable) {
  EFI_GUID other = EFI_HOB_LIST_GUID;
  // A comparison that stopped short of the full 16 bytes would take this GUID for the HOB list's.
  other.Data4[7] ^= 1;  // differs in the last byte only
  int first = 0, second = 0;
  struct Case {
    const char* what;
    std::vector<EFI_CONFIGURATION_TABLE> entries;
    UINTN count;
    VOID* expected;
  };
  // The count is given apart from the entries, so a table can hold a matching entry beyond its
  // stated end. The first and last cases rely on this: the match is there in memory but must not
  // be found.
  const Case cases[] = {
      {"no entries", {{EFI_HOB_LIST_GUID, &first}}, 0, nullptr},
      {"another GUID", {{other, &first}}, 1, nullptr},
      {"behind another entry", {{other, &first}, {EFI_HOB_LIST_GUID, &second}}, 2, &second},
      {"the first of two", {{EFI_HOB_LIST_GUID, &first}, {EFI_HOB_LIST_GUID, &second}}, 2, &first},
      {"nothing behind the table's end is read", {{other, &first}, {EFI_HOB_LIST_GUID, &second}}, 1, nullptr},
  };
  for (const Case& c : cases) {
    test::BareBoard board;
    std::vector<EFI_CONFIGURATION_TABLE> entries = c.entries;
    EFI_SYSTEM_TABLE system_table{};
    system_table.NumberOfTableEntries = c.count;
    system_table.ConfigurationTable = entries.data();
    *IMAGE_SYMBOL(board.image, gSystemTable) = &system_table;
    // Starts non-null, so the cases that expect nullptr also prove that the function clears the
    // caller's pointer when it finds no entry.
    VOID* list = &first;
    EXPECT_EQ(IMAGE_SYMBOL(board.image, LocateHobList)(&list), c.expected ? EFI_SUCCESS : EFI_NOT_FOUND) << c.what;
    EXPECT_EQ(list, c.expected) << c.what;
  }
}

TEST(LibraryTeardown, LeavesNothingToFreeOrCloseTwice) {
  sim::BoardConfig config;
  config.protocols.flash_service = false;  // EFI_UNSUPPORTED: the entry point tears down
  sim::Board board(std::move(config));
  // As SbRun, so that there is an event to close too.
  ASSERT_EQ(board.Boot([](sim::FirmwareImage& image) { *IMAGE_SYMBOL(image, gModuleName) = "SbRun"; }).status,
            EFI_UNSUPPORTED);
  // Taken after the failed boot has already torn down once. The direct call below is the second
  // tear-down, and neither this number nor the count of closed events may grow.
  const size_t frees = board.uefi().pool().frees();
  ASSERT_EQ(board.uefi().log().Count("CloseEvent"), 1u);
  IMAGE_SYMBOL(board.image(), RunLibraryTeardown)();
  EXPECT_EQ(board.uefi().pool().frees(), frees);
  EXPECT_EQ(board.uefi().log().Count("CloseEvent"), 1u);
  EXPECT_EQ(*IMAGE_SYMBOL(board.image(), gAddressChangeEvent), nullptr);
  EXPECT_TRUE(board.uefi().pool().problems().empty());
}

TEST(LibraryTeardown, ReleasesWhatTheStartupObtainedAfterAFailedEntryOnly) {
  struct Case {
    const char* what;
    const char* module_name;
    bool flash_service;
    // Allocations fail by size rather than by position, so each case can name the buffer it takes
    // away: 32, 100 or 8 bytes.
    std::set<uint64_t> failing_sizes;
    EFI_STATUS status;
    std::vector<std::string> teardown;  // the calls after the driver's last flash-service step
    std::vector<uint16_t> script_trace;
  };
  const std::vector<std::string> none;
  // Source lines the boot-script library leaves in the CMOS trace. They appear whenever the
  // 32-byte allocation succeeds, even if the 100-byte one fails; without the 32-byte block the
  // library requests nothing more, and both lines are missing.
  const std::vector<uint16_t> both = {733, 734};
  const Case cases[] = {
      {"success keeps the buffers", "LvdsDxe", true, {}, EFI_SUCCESS, none, both},
      {"EFI_UNSUPPORTED tears down", "LvdsDxe", false, {}, EFI_UNSUPPORTED,
       {"FreePool(32)", "FreePool(100)", "FreePool(8)"}, both},
      {"the event is closed first", "SbRun", false, {}, EFI_UNSUPPORTED,
       {"CloseEvent", "FreePool(32)", "FreePool(100)", "FreePool(8)"}, both},
      {"a failed 32-byte allocation leaves nothing to free", "LvdsDxe", false, {32}, EFI_UNSUPPORTED, none, {}},
      {"a failed 32-byte allocation still closes the event", "SbRun", false, {32}, EFI_UNSUPPORTED,
       {"CloseEvent"}, {}},
      {"a failed 100-byte allocation frees the others", "LvdsDxe", false, {100}, EFI_UNSUPPORTED,
       {"FreePool(32)", "FreePool(8)"}, both},
  };
  for (const Case& c : cases) {
    sim::BoardConfig config;
    config.protocols.flash_service = c.flash_service;
    config.faults.pool.failing_sizes = c.failing_sizes;
    sim::Board board(std::move(config));
    // The trace is worked out from the CMOS contents before the boot plus the accesses during it,
    // so this has to be read before Boot runs.
    const auto cmos_before = board.cmos().extended();
    const sim::BootResult boot =
        board.Boot([&](sim::FirmwareImage& image) { *IMAGE_SYMBOL(image, gModuleName) = c.module_name; });
    EXPECT_EQ(boot.status, c.status) << c.what;

    std::vector<std::string> teardown;
    // The driver looks the flash service up even when it is not there, so this call marks the end
    // of the start-up in every case.
    const auto flash_lookup = std::ranges::find_if(boot.service_calls, [](const sim::ServiceCall& call) {
      return call.arguments == "gFlashServiceProtocolGuid";
    });
    // Must stop the test here, since the loop below steps one past the iterator.
    ASSERT_NE(flash_lookup, boot.service_calls.end()) << c.what;
    for (auto it = flash_lookup + 1; it != boot.service_calls.end(); ++it) {
      if (it->member == "CloseEvent") teardown.push_back("CloseEvent");
      if (it->member != "FreePool") continue;
      // The log gives the freed address as hexadecimal text. The pool still knows the block after
      // its release, which yields the size and type that make the expected texts readable.
      const sim::PoolBlock* block = board.uefi().pool().Holding(std::stoull(it->arguments, nullptr, 16));
      ASSERT_NE(block, nullptr) << c.what;
      // The driver's own store buffer is boot-services data and is freed on success too. Only the
      // libraries' runtime-data blocks count as tear-down.
      if (block->type == EfiRuntimeServicesData) teardown.push_back("FreePool(" + std::to_string(block->size) + ")");
    }
    EXPECT_EQ(teardown, c.teardown) << c.what;
    EXPECT_TRUE(boot.leaks.empty()) << c.what;
    EXPECT_TRUE(boot.service_problems.empty()) << c.what;
    // The file is looked up by the first 15 characters of the library's name.
    EXPECT_EQ(test::LinesOf(test::TraceLocations(cmos_before, boot.cmos_accesses), "ZorCspSmmBootSc"), c.script_trace)
        << c.what;
  }
}

TEST(ChipsetMmioBase, AnSbRunModuleConvertsTheBaseWhenAddressingTurnsVirtual) {
  sim::Board board;
  const sim::BootResult boot =
      board.Boot([](sim::FirmwareImage& image) { *IMAGE_SYMBOL(image, gModuleName) = "SbRun"; });
  ASSERT_EQ(boot.status, EFI_SUCCESS);
  ASSERT_EQ(board.uefi().events().open().size(), 1u);
  const sim::EventRecord& event = *board.uefi().events().open()[0];
  EXPECT_EQ(event.type, EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE);
  EXPECT_EQ(event.notify_tpl, TPL_NOTIFY);
  EXPECT_EQ(event.context, nullptr);
  // The handle the firmware holds is the address of the simulator's event record.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image(), gAddressChangeEvent), &event);

  board.uefi().SwitchToVirtualAddressing(0xFFFF'8000'0000'0000);
  // The offset is added to the physical base: 0xFED80000 + 0xFFFF800000000000 =
  // 0xFFFF8000FED80000.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image(), gChipsetMmioBase), reinterpret_cast<VOID*>(0xFFFF'8000'FED8'0000));
  const auto& calls = board.uefi().log().calls();
  const auto convert = std::ranges::find(calls, "ConvertPointer", &sim::ServiceCall::member);
  ASSERT_NE(convert, calls.end());
  EXPECT_EQ(convert->arguments, "0, 0xfed80000") << "debug disposition 0, the physical base";
}

TEST(ChipsetMmioBase, TheEventIsCreatedWhenTheModuleNameComparesEqualWithinItsLength) {
  struct Case {
    const char* name;
    bool event;
  };
  // The comparison runs over the module name's own length, not that of "SbRun". The prefix "SbR"
  // therefore matches over 3 characters and the empty name over none, while "SbRunX" meets the
  // terminator at its sixth character and differs.
  const Case cases[] = {{"LvdsDxe", false}, {"SbRun", true}, {"SbR", true}, {"SbRunX", false}, {"", true}};
  for (const Case& c : cases) {
    sim::Board board;
    board.Boot([&](sim::FirmwareImage& image) { *IMAGE_SYMBOL(image, gModuleName) = c.name; });
    EXPECT_EQ(board.uefi().log().Count("CreateEvent"), c.event ? 1u : 0u) << '"' << c.name << '"';
  }
}

TEST(CompareModuleName, ReturnsTheSignedDifferenceWhereTheComparisonStopped) {
  struct Case {
    const char* first;
    const char* second;
    uint64_t limit;
    int64_t expected;
  };
  // The result is the difference of the first unequal pair, or 0 once the limit is reached.
  // "SbRun" against "SbRuX" differs only at the fifth character, so limit 4 gives 0 and limit 5
  // gives 110 - 88 = 22. A shorter string contributes its terminator, as in 'X' - 0. The last case
  // gives -193, which needs signed characters and a result wider than a byte.
  const Case cases[] = {
      {"LvdsDxe", "SbRun", 7, 0x4C - 0x53},
      {"SbRun", "SbRun", 5, 0},
      {"SbR", "SbRun", 3, 0},
      {"SbRunX", "SbRun", 6, 'X'},
      {"", "SbRun", 0, 0},
      {"", "SbRun", 1, -'S'},
      {"SbRun", "SbRuX", 4, 0},
      {"SbRun", "SbRuX", 5, 'n' - 'X'},
      {"\x80", "A", 1, -128 - 'A'},
  };
  test::BareBoard board;
  auto compare = IMAGE_SYMBOL(board.image, CompareModuleName);
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.first, c.second, c.limit), c.expected) << '"' << c.first << "\" / " << c.limit;
  }
}

}  // namespace
}  // namespace lvdsdxe
