// The simulated UEFI platform behaves as the firmware relies on: services with their UEFI
// results, loud failure of everything else, and the platform protocols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "LVDS/FlashServiceProtocol.h"
#include "chipset/PcdProtocol.h"
#include "sim/Board.h"
#include "sim/Machine.h"
#include "sim/uefi/FlashService.h"
#include "sim/uefi/Guid.h"
#include "sim/uefi/NvramStores.h"
#include "sim/uefi/PcdProtocols.h"
#include "sim/uefi/UefiPlatform.h"
#include "sim/uefi/UnexpectedCall.h"

namespace lvdsdxe {
namespace {

// The tests use this one GUID as variable vendor, protocol GUID and HOB name alike, since each
// lookup only needs a value to match.
constexpr EFI_GUID kVendor = {0xAD2F776F, 0x2A49, 0x4C2F, {0xA0, 0x46, 0x52, 0x08, 0xAF, 0xF1, 0x83, 0x4B}};

// Members are built in declaration order: the platform takes the machine, and bs and rs are read
// from the platform's system table, so the order must stay. GoogleTest makes a new fixture for
// each test, so the exact counts of blocks, problems and log entries below start afresh.
struct Platform : ::testing::Test {
  sim::Machine machine;
  sim::UefiPlatform platform{machine};
  EFI_BOOT_SERVICES* bs = platform.system_table()->BootServices;
  EFI_RUNTIME_SERVICES* rs = platform.system_table()->RuntimeServices;
};

TEST_F(Platform, PoolTracksBlocksAndReportsBadFrees) {
  VOID* a = nullptr;
  VOID* b = nullptr;
  ASSERT_EQ(bs->AllocatePool(EfiRuntimeServicesData, 100, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 0x20000, &b), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // Index 99 is the last of the 100 bytes, so the fill has to reach the end of the block.
  EXPECT_EQ(static_cast<uint8_t*>(a)[99], sim::Pool::kFreshFill) << "pool memory is not cleared";
  EXPECT_EQ(bs->FreePool(b), EFI_SUCCESS);
  // A bad free is answered with a status and also recorded as a problem; it does not throw, so the
  // test can go on to the next case.
  EXPECT_EQ(bs->FreePool(b), EFI_INVALID_PARAMETER);
  int foreign = 0;
  EXPECT_EQ(bs->FreePool(&foreign), EFI_INVALID_PARAMETER);
  // Of the two blocks only b was freed, so a is the one left, with the type and size it was
  // requested with. The two refused frees must not have removed it.
  ASSERT_EQ(platform.pool().live().size(), 1u);
  EXPECT_EQ(platform.pool().live()[0].type, EfiRuntimeServicesData);
  EXPECT_EQ(platform.pool().live()[0].size, 100u);
  // Problems are kept in call order: the double free of b first, then the address of the stack
  // variable.
  ASSERT_EQ(platform.pool().problems().size(), 2u);
  EXPECT_NE(platform.pool().problems()[0].find("already freed"), std::string::npos);
  EXPECT_NE(platform.pool().problems()[1].find("never returned"), std::string::npos);
  EXPECT_EQ(bs->AllocatePool(static_cast<EFI_MEMORY_TYPE>(7), 8, &a), EFI_INVALID_PARAMETER);
}

TEST(Pool, AResetPoolIsAFreshOneHandingOutTheMemoryOfTheBlocksBeforeFreshlyFilled) {
  sim::Pool pool;
  void* kept = nullptr;
  void* freed = nullptr;
  ASSERT_EQ(pool.Allocate(EfiBootServicesData, 0x20000, &kept), EFI_SUCCESS);
  ASSERT_EQ(pool.Allocate(EfiBootServicesData, 24, &freed), EFI_SUCCESS);
  std::memset(kept, 0x5A, 0x20000);
  ASSERT_EQ(pool.Free(freed), EFI_SUCCESS);
  ASSERT_EQ(pool.Free(freed), EFI_INVALID_PARAMETER);
  pool.faults().failing_calls = {1};

  pool.Reset();
  EXPECT_TRUE(pool.blocks().empty());
  EXPECT_TRUE(pool.problems().empty());
  EXPECT_EQ(pool.frees(), 0u);
  EXPECT_EQ(pool.allocate_calls(), 0u);
  EXPECT_TRUE(pool.faults().failing_calls.empty());
  void* same_size = nullptr;
  void* other_size = nullptr;
  void* big = nullptr;
  ASSERT_EQ(pool.Allocate(EfiBootServicesData, 24, &same_size), EFI_SUCCESS);
  ASSERT_EQ(pool.Allocate(EfiBootServicesData, 0x20010, &other_size), EFI_SUCCESS);
  ASSERT_EQ(pool.Allocate(EfiBootServicesData, 0x20000, &big), EFI_SUCCESS);
  EXPECT_EQ(pool.allocate_calls(), 3u);
  EXPECT_EQ(same_size, freed);
  EXPECT_NE(other_size, kept) << "a block of another size is not reused";
  EXPECT_EQ(big, kept);
  for (auto [block, size] : {std::pair{same_size, 24}, std::pair{big, 0x20000}}) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == sim::Pool::kFreshFill; }));
  }
}

TEST_F(Platform, PoolAllocationsFailByCallNumberOrSize) {
  // Calls are counted from 1. Call 1 (32 bytes) passes, call 2 (32 bytes) fails by number, call 3
  // (8 bytes) fails by size, and call 4 (9 bytes) passes because sizes match exactly and are not a
  // threshold.
  platform.pool().faults().failing_calls = {2};
  platform.pool().faults().failing_sizes = {8};
  VOID* p = reinterpret_cast<VOID*>(1);
  EXPECT_EQ(bs->AllocatePool(EfiRuntimeServicesData, 32, &p), EFI_SUCCESS);
  // Before this call p holds the first block's address, so the next check shows that a failed
  // allocation overwrites the output pointer instead of leaving a usable old one.
  EXPECT_EQ(bs->AllocatePool(EfiRuntimeServicesData, 32, &p), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(p, reinterpret_cast<VOID*>(sim::Pool::kUndefinedPointer)) << "undefined: no block's address";
  EXPECT_EQ(bs->AllocatePool(EfiRuntimeServicesData, 8, &p), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(bs->AllocatePool(EfiRuntimeServicesData, 9, &p), EFI_SUCCESS);
  EXPECT_EQ(platform.pool().live().size(), 2u);
  // Refused allocations are logged too: two successes and two failures make 4.
  EXPECT_EQ(platform.log().Count("AllocatePool"), 4u);
}

TEST_F(Platform, GetVariableFollowsTheUefiResults) {
  platform.variables().Set(u"Two", kVendor, {.data = {7, 9}});
  platform.variables().Set(u"Three", kVendor, {.data = {1, 2, 3}});
  // 0xEE occurs in neither variable, so a byte that still holds it was not written.
  uint8_t data[2] = {0xEE, 0xEE};
  UINT32 attributes = 0;
  // The size works both ways: the caller passes the buffer's capacity, and on a buffer that is too
  // small gets back the size needed.
  UINTN size = 2;
  EXPECT_EQ(rs->GetVariable(u"Two", &kVendor, &attributes, &size, data), EFI_SUCCESS);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[1], 9);
  EXPECT_EQ(attributes, sim::kDefaultVariableAttributes);

  // The successful read left 7 and 9 here, so the marker bytes must be restored before checking
  // that the next call writes no data.
  data[0] = data[1] = 0xEE;
  size = 2;
  EXPECT_EQ(rs->GetVariable(u"Three", &kVendor, &attributes, &size, data), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u) << "the needed size is written";
  EXPECT_EQ(data[0], 0xEE) << "and no data";

  // The failed call changed size to 3, which would overstate the two-byte buffer, so the capacity
  // is set again.
  size = 2;
  EXPECT_EQ(rs->GetVariable(u"Missing", &kVendor, &attributes, &size, data), EFI_NOT_FOUND);
  EFI_GUID other = kVendor;
  // One flipped bit gives a different vendor with the same variable name, which shows that a
  // lookup needs both name and GUID to match.
  other.Data1 ^= 1;
  EXPECT_EQ(rs->GetVariable(u"Two", &other, &attributes, &size, data), EFI_NOT_FOUND);
  EXPECT_EQ(rs->GetVariable(u"Two", &kVendor, &attributes, nullptr, data), EFI_INVALID_PARAMETER);
}

TEST_F(Platform, LocateProtocolFindsInstalledInterfacesByGuid) {
  int interface = 0;
  platform.protocols().Install(kVendor, "Example", &interface);
  VOID* found = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&kVendor, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &interface);
  // The pointer found still holds the interface from the first lookup, so the null check below
  // proves that a failed lookup clears the output.
  platform.protocols().Uninstall(kVendor);
  EXPECT_EQ(bs->LocateProtocol(&kVendor, nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
  // The log uses the name given to Install, and the lookup made after Uninstall still counts under
  // it, hence 2.
  EXPECT_EQ(platform.log().Count("LocateProtocol", "Example"), 2u);
}

TEST_F(Platform, EveryOtherMemberFailsTheBootNamingIt) {
  // A call the simulation does not provide throws instead of returning a status, so firmware code
  // cannot ignore it. FAIL is reached only if the call returns, and the member name must include
  // its table.
  try {
    bs->Stall(1);
    FAIL() << "expected a loud failure";
  } catch (const sim::UnexpectedServiceCall& call) {
    EXPECT_EQ(call.member(), "EFI_BOOT_SERVICES.Stall");
  }
  try {
    rs->SetVariable(u"X", &kVendor, 0, 0, nullptr);
    FAIL() << "expected a loud failure";
  } catch (const sim::UnexpectedServiceCall& call) {
    EXPECT_EQ(call.member(), "EFI_RUNTIME_SERVICES.SetVariable");
  }
  VOID* unused = nullptr;
  // LocateProtocol itself is provided, but only with a null registration argument; any other value
  // here is a machine fault.
  EXPECT_THROW(bs->LocateProtocol(&kVendor, &unused, &unused), sim::MachineFault) << "registration keys";
}

// The notification is a plain function registered with a null context, so it cannot reach the
// fixture and passes its results to the test through these globals.
EFI_EVENT gNotified = nullptr;
VOID* gConverted = nullptr;
// Finds the platform through UefiPlatform::Active, as it has no other handle on it. It sets the
// pointer itself before converting, so each run starts from the physical address and never
// converts twice.
VOID EFIAPI ConvertOnChange(EFI_EVENT event, VOID*) {
  gNotified = event;
  gConverted = reinterpret_cast<VOID*>(0xFED80000);
  EFI_RUNTIME_SERVICES* rs = sim::UefiPlatform::Active().system_table()->RuntimeServices;
  EXPECT_EQ(rs->ConvertPointer(0, &gConverted), EFI_SUCCESS);
}

TEST_F(Platform, AddressChangeEventsRunTheirNotificationWhichConvertsPointers) {
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, ConvertOnChange, nullptr, &event),
            EFI_SUCCESS);
  // Runs the registered notification before returning, so its results can be checked straight
  // away.
  platform.SwitchToVirtualAddressing(0xFFFF'8000'0000'0000);
  EXPECT_EQ(gNotified, event);
  // ConvertPointer rewrites the pointer in place: 0xFED80000 moved up by the base
  // 0xFFFF800000000000 gives 0xFFFF8000FED80000.
  EXPECT_EQ(gConverted, reinterpret_cast<VOID*>(0xFFFF'8000'FED8'0000));
  VOID* p = reinterpret_cast<VOID*>(0xFED80000);
  EXPECT_THROW(rs->ConvertPointer(0, &p), sim::UnexpectedServiceCall) << "only while switching";

  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  // As with the pool, closing an event twice gives a status and one recorded problem. The
  // ConvertPointer call that threw above adds none to this list.
  EXPECT_EQ(bs->CloseEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform.events().problems().size(), 1u);
  // An event of this type needs a function to run, so a null notification is refused at creation.
  EXPECT_EQ(bs->CreateEvent(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, nullptr, nullptr, &event),
            EFI_INVALID_PARAMETER);
}

TEST_F(Platform, HobListIsPublishedWithHandoffFirstAndEndLast) {
  sim::HobListDescription description;
  // Only the GUID HOB is described; Build adds the handoff HOB before it and the end HOB after it.
  description.hobs.push_back(sim::GuidHob(kVendor, {1, 2}));
  platform.InstallHobList(sim::HobListImage::Build(description));
  const EFI_SYSTEM_TABLE* st = platform.system_table();
  ASSERT_EQ(st->NumberOfTableEntries, 1u);
  EXPECT_TRUE(sim::SameGuid(st->ConfigurationTable[0].VendorGuid, EFI_HOB_LIST_GUID));
  const auto* bytes = static_cast<const uint8_t*>(st->ConfigurationTable[0].VendorTable);
  EFI_HOB_HANDOFF_INFO_TABLE handoff;
  // Headers are copied out with memcpy, so reading them does not depend on the alignment or type
  // of the raw bytes.
  std::memcpy(&handoff, bytes, sizeof handoff);
  EXPECT_EQ(handoff.Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(handoff.Header.HobLength, 56);
  EFI_HOB_GENERIC_HEADER guid_hob;
  // Each HOB starts where the previous one's length ends: the handoff takes 56 bytes, so this one
  // is at 56, and its 32 bytes put the end HOB at 88.
  std::memcpy(&guid_hob, bytes + 56, sizeof guid_hob);
  EXPECT_EQ(guid_hob.HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(guid_hob.HobLength, 32) << "24 bytes of header and name, 2 of data, padded to 8";
  // The data follows the 8-byte header and the 16-byte GUID, so its first byte is 24 bytes into
  // the HOB.
  EXPECT_EQ(bytes[56 + 24], 1);
  EXPECT_EQ(bytes[56 + 25], 2);
  EFI_HOB_GENERIC_HEADER end;
  std::memcpy(&end, bytes + 88, sizeof end);
  EXPECT_EQ(end.HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  EXPECT_EQ(handoff.EfiEndOfHobList, reinterpret_cast<uint64_t>(bytes + 88));
  // The end HOB is a bare 8-byte header at 88, which makes 96 bytes in total.
  EXPECT_EQ(platform.hob_list()->bytes().size(), 96u);
}

TEST(GuidText, RoundTripsTheStandardForm) {
  EXPECT_EQ(sim::GuidText(EFI_HOB_LIST_GUID), "7739F24C-93D7-11D4-9A3A-0090273FC14D");
  EXPECT_TRUE(sim::SameGuid(sim::ParseGuid("7739f24c-93d7-11d4-9a3a-0090273fc14d"), EFI_HOB_LIST_GUID));
  // The first hyphen is moved to the end, which keeps the length at 36 characters, so a length
  // check alone would accept this text.
  EXPECT_THROW(sim::ParseGuid("7739F24C93D7-11D4-9A3A-0090273FC14D-"), std::invalid_argument);
}

TEST_F(Platform, PcdProtocolAnswersByTokenAndRejectsUnknownOrMistypedTokens) {
  sim::PcdProtocols pcd({{843, {sim::PcdType::kBool, 1}}, {1101, {sim::PcdType::kUint8, 0x5A}},
                         {1182, {sim::PcdType::kUint32, 0x12345678}}},
                        platform.log());
  // With these flags only gPcdProtocolGuid is published, as the two lookups below confirm.
  pcd.Install(platform.protocols(), true, false);
  VOID* found = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&gEfiPcdProtocolGuid, nullptr, &found), EFI_NOT_FOUND);
  ASSERT_EQ(bs->LocateProtocol(&gPcdProtocolGuid, nullptr, &found), EFI_SUCCESS);
  auto* protocol = static_cast<PCD_PROTOCOL*>(found);
  EXPECT_EQ(protocol->GetBool(843), TRUE);
  EXPECT_EQ(protocol->Get8(1101), 0x5A);
  EXPECT_EQ(protocol->Get32(1182), 0x12345678u);
  // Token 1182 holds a 32-bit value; reading it with the wrong width throws instead of returning a
  // truncated byte. Token 1, next, is not in the table at all.
  EXPECT_THROW(protocol->Get8(1182), sim::UnexpectedServiceCall);
  EXPECT_THROW(protocol->Get8(1), sim::UnexpectedServiceCall);
  EXPECT_THROW(protocol->SetSku(0), sim::UnexpectedServiceCall);
  // The failed lookup is logged under the GUID's own name although nothing was installed for it.
  EXPECT_EQ(platform.log().Count("LocateProtocol", "gEfiPcdProtocolGuid"), 1u);
}

// The flash service on the default board (Winbond W25Q128JV behind a 16 MiB window at
// 0xFF000000), reached through the firmware's own view of the protocol.
struct FlashServiceTest : ::testing::Test {
  // The same place in two address spaces: the service takes the memory address, while SPI commands
  // and the part's contents use the offset, 0xFFBE0000 - 0xFF000000 = 0xBE0000.
  static constexpr uint64_t kStore = 0xFFBE0000, kStoreOffset = 0xBE0000;
  FlashServiceTest() = default;
  // Lets a derived fixture choose the board, which has to be decided at construction because SetUp
  // already loads the image on it.
  explicit FlashServiceTest(const sim::BoardConfig& config) : board(config) {}

  // The recorder is attached after LoadImage, so commands issued during loading stay out of its
  // log. A failed ASSERT here keeps the test body from running with a null protocol.
  void SetUp() override {
    board.LoadImage();
    board.spi().part().SetCommandSink(&recorder);
    VOID* found = nullptr;
    EFI_GUID guid = gFlashServiceProtocolGuid;
    ASSERT_EQ(board.uefi().system_table()->BootServices->LocateProtocol(&guid, nullptr, &found), EFI_SUCCESS);
    protocol = static_cast<FLASH_SERVICE_PROTOCOL*>(found);
  }
  // A view of the live flash contents, not a copy: it shows later writes, so a test that needs the
  // old bytes must copy them first.
  std::span<uint8_t> part(uint64_t offset, size_t size) { return board.spi().part().contents().subspan(offset, size); }
  // The commands since the last call, as opcode and address (0 without one).
  std::vector<std::pair<uint8_t, uint32_t>> Writes() {
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const sim::SpiCommand& c : recorder.log()) {
      // Checked before the filter, so every recorded command, reads and status polls included,
      // must have come through the flash service.
      EXPECT_EQ(c.path, sim::SpiPath::kFlashService);
      // Keeps only 4 KiB erases (0x20) and page programs (0x02). Both send a three-byte address,
      // high byte first: BE 02 00 becomes 0xBE0200.
      if (c.opcode != 0x20 && c.opcode != 0x02) continue;
      out.push_back({c.opcode, static_cast<uint32_t>(c.sent[0] << 16 | c.sent[1] << 8 | c.sent[2])});
    }
    // Without clearing, the next call would return these commands again and the checks for no
    // writes would fail.
    recorder.Clear();
    return out;
  }

  sim::SpiCommandRecorder recorder;  // made first, so it outlives the part that writes to it
  sim::Board board;
  FLASH_SERVICE_PROTOCOL* protocol = nullptr;
};

TEST_F(FlashServiceTest, ReadsAndWritesWithSpiCommandsTouchingOnlyTheUnitsThatChange) {
  std::vector<uint8_t> buffer(0x20000, 0);
  EXPECT_EQ(protocol->Read(kStore, buffer.size(), buffer.data()), EFI_SUCCESS);
  EXPECT_TRUE(std::ranges::equal(buffer, part(kStoreOffset, buffer.size())));
  EXPECT_EQ(Writes(), (std::vector<std::pair<uint8_t, uint32_t>>{})) << "a read writes nothing";

  // Unit 0 sets a bit (the record name's NUL at 0x20D becomes 0xFF): its erase, then a program
  // of each of its pages that is not erased (the flags' at 0x000, the record's at 0x200). Unit 1
  // only clears bits: a program of its one changed page, no erase. The others: nothing.
  ASSERT_EQ(buffer[0x20D], 0x00);
  buffer[0x20D] = 0xFF;
  buffer[0x1010] &= 0x0F;
  const uint64_t start = board.machine().now_ns();
  EXPECT_EQ(protocol->WriteBack(kStore, buffer.size(), buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<std::pair<uint8_t, uint32_t>>{{0x20, kStoreOffset},
                                                                 {0x02, kStoreOffset},
                                                                 {0x02, kStoreOffset + 0x200},
                                                                 {0x02, kStoreOffset + 0x1000}}));
  EXPECT_TRUE(std::ranges::equal(buffer, part(kStoreOffset, buffer.size())));
  EXPECT_EQ(board.machine().memory().Read(kStore + 0x20D, 1), 0xFFu) << "the window shows the new bytes";
  const std::vector<uint8_t> handed = buffer;
  buffer.assign(buffer.size(), 0x5A);  // as a caller reuses its buffer
  EXPECT_TRUE(std::ranges::equal(board.flash_service()->write_backs().back().data, handed))
      << "the record keeps every byte handed over";
  buffer = handed;
  // The part's own times: one 4 KiB erase and three page programs, as its datasheet row gives them.
  const sim::FlashPartDatasheet& row = *sim::FindFlashPart("Winbond W25Q128JV");
  const auto erase = std::find_if(row.erase.begin(), row.erase.end(), [](const auto& e) { return e.opcode == 0x20; });
  EXPECT_GE(board.machine().now_ns() - start, erase->time_ns + 3 * row.program_ns);

  EXPECT_EQ(protocol->WriteBack(kStore, buffer.size(), buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<std::pair<uint8_t, uint32_t>>{})) << "equal bytes: nothing written";
  EXPECT_EQ(protocol->Read(0xFFFFFFF0, 0x20, buffer.data()), EFI_INVALID_PARAMETER) << "past the part";
  EXPECT_THROW(protocol->Reserved1(), sim::UnexpectedServiceCall);
  EXPECT_EQ(board.flash_service()->write_backs().size(), 2u);
}

TEST_F(FlashServiceTest, InjectedFaultsFailTheTransferWithoutTouchingFlash) {
  // 0x11 marks bytes that a failed read left alone.
  std::vector<uint8_t> buffer(0x100, 0x11);
  board.flash_service()->faults().read_error = EFI_DEVICE_ERROR;
  EXPECT_EQ(protocol->Read(kStore, buffer.size(), buffer.data()), EFI_DEVICE_ERROR);
  EXPECT_EQ(buffer[0], 0x11);
  // Cleared so that the next failure can only come from the short read.
  board.flash_service()->faults().read_error.reset();
  // The read delivers 0x10 bytes and then fails: index 0x0F holds the store's 0xFF, while index
  // 0x10 keeps the marker.
  board.flash_service()->faults().short_read = 0x10;
  EXPECT_EQ(protocol->Read(kStore, buffer.size(), buffer.data()), EFI_DEVICE_ERROR);
  EXPECT_EQ(buffer[0x0F], 0xFF);
  EXPECT_EQ(buffer[0x10], 0x11);
  board.flash_service()->faults().write_error = EFI_WRITE_PROTECTED;
  EXPECT_EQ(protocol->WriteBack(kStore, buffer.size(), buffer.data()), EFI_WRITE_PROTECTED);
  EXPECT_EQ(part(kStoreOffset, 1)[0], 0xFF);
}

// Parts that do not take the write: the service reports it with an error status, and the
// store keeps its bytes.
sim::BoardConfig WithPart(sim::FlashPartPowerUp power_up, sim::FlashPartFaults faults = {}) {
  sim::BoardConfig config;
  config.spi.power_up = power_up;
  config.spi.part_faults = faults;
  return config;
}
struct Refusal {
  sim::BoardConfig config;
  bool keeps_bytes;  // a part that never finishes has done the write all the same
};
// GetParam is static and already set when GoogleTest constructs the fixture, so it can supply the
// board to the base class.
struct RefusingPart : FlashServiceTest, ::testing::WithParamInterface<Refusal> {
  RefusingPart() : FlashServiceTest(GetParam().config) {}
};

TEST_P(RefusingPart, FailsTheWriteBackWithAnErrorStatus) {
  std::vector<uint8_t> before(part(kStoreOffset, 0x20000).begin(), part(kStoreOffset, 0x20000).end());
  std::vector<uint8_t> buffer = before;
  buffer[0x10] = 0x00;
  const uint64_t start = board.machine().now_ns();
  EXPECT_EQ(protocol->WriteBack(kStore, buffer.size(), buffer.data()), EFI_DEVICE_ERROR);
  EXPECT_TRUE(std::ranges::equal(board.flash_service()->write_backs().back().data, buffer))
      << "the record holds every byte handed over, though the write-back ended at its first unit";
  if (GetParam().keeps_bytes) {
    EXPECT_TRUE(std::ranges::equal(before, part(kStoreOffset, before.size())));
  }
  EXPECT_LE(board.machine().now_ns() - start, 6'000'000'000u) << "the wait is bounded";
}

// The names are picked by index, so their order must follow the cases, and a new case needs a new
// name and a larger array.
INSTANTIATE_TEST_SUITE_P(
    Parts, RefusingPart,
    ::testing::Values(Refusal{WithPart({.status = 0x1C}), true},  // BP2-0 all set: the whole part protected
                      Refusal{WithPart({}, {.never_ready = true}), false},
                      Refusal{WithPart({}, {.stuck_bits = {{0xBE0010, 0xFF, 0xFF}}}), true}),
    [](const auto& info) { return std::string(std::array<const char*, 3>{"Protected", "NeverReady", "StuckBits"}[info.index]); });

TEST(NvramStores, LaysOutFlagsAndTheRecordAnywhereInEitherStore) {
  // Filled with 0x00 so that the 0xFF of a freshly laid out store stands out from bytes that were
  // not touched.
  std::vector<uint8_t> part(16 << 20, 0x00);
  auto offset_of = [](uint64_t a) -> std::optional<uint64_t> {
    if (a < 0xFF000000 || a > 0xFFFFFFFF) return std::nullopt;
    return a - 0xFF000000;
  };
  sim::NvramDescription description;
  description.backup_flag = 0xF0;
  // The last offset that fits: 13 letters, a NUL and two setup bytes make 16, and 0x1FFF0 + 16 =
  // 0x20000, the store's size.
  description.record = sim::NvramBytes{sim::NvramStore::kBackup, 0x1FFF0, {0x01, 0x03}};
  sim::LayOutNvram(description, part, offset_of);
  // The flag sits at 0x8F in each store. The main one was not set in the description and gets
  // 0xE0; the backup one takes the 0xF0 given.
  EXPECT_EQ(part[0xBE008F], 0xE0);
  EXPECT_EQ(part[0xC0008F], 0xF0);
  EXPECT_EQ(part[0xBE0000], 0xFF);
  EXPECT_EQ(part[0xBDFFFF], 0x00) << "nothing outside the stores";
  const std::span<const uint8_t> backup(part.data() + 0xC00000, sim::kNvramStoreSize);
  EXPECT_EQ(sim::FindLvdsRecord(backup), 0x1FFF0u);
  EXPECT_EQ(backup[0x1FFF0 + 13], 0x00);
  EXPECT_EQ(backup[0x1FFF0 + 14], 0x01);
  EXPECT_EQ(backup[0x1FFF0 + 15], 0x03);

  // The record starts at index 1, behind an extra L. A plain substring search would return 1, but
  // this one has to find nothing.
  std::vector<uint8_t> leading_l = {'L', 'L', 'V', 'D', 'S', 'S', 'e', 't', 'u', 'p', 'D', 'a', 't', 'a', 0, 1, 2};
  EXPECT_EQ(sim::FindLvdsRecord(leading_l), std::nullopt) << "as the driver's search misses it";
  leading_l.erase(leading_l.begin());
  EXPECT_EQ(sim::FindLvdsRecord(leading_l), 0u);
  // Leaves 15 bytes, one short of the 16 a whole record needs.
  leading_l.pop_back();
  EXPECT_EQ(sim::FindLvdsRecord(leading_l), std::nullopt) << "the second setup byte lies beyond";

  // One byte further and the record would end at 0x20001, outside the store, so the layout is
  // refused.
  description.record->offset = 0x1FFF1;
  EXPECT_THROW(sim::LayOutNvram(description, part, offset_of), std::invalid_argument);
  std::vector<uint8_t> small(1 << 20);
  auto small_offset_of = [](uint64_t a) -> std::optional<uint64_t> {
    if (a < 0xFFF00000) return std::nullopt;
    return a - 0xFFF00000;
  };
  // The record is put back at a valid offset, so the refusal comes from the part: its 1 MiB window
  // starts at 0xFFF00000, above the main store at 0xFFBE0000.
  description.record->offset = 0;
  EXPECT_THROW(sim::LayOutNvram(description, small, small_offset_of), std::invalid_argument);
}

}  // namespace
}  // namespace lvdsdxe
