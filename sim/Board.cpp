/*
 * Builds the simulated machine and runs firmware boots on it. The constructor loads CMOS and flash
 * once; each boot then rebuilds the UEFI services from the configuration, loads a fresh image,
 * calls its entry point under a limit of virtual time and gathers the result from what the
 * services and parts recorded. Resetting the platform leaves CMOS and flash alone, so a boot sees
 * what the one before it wrote, unless a saved state is imported in between.
 */
#include "sim/Board.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

#include "sim/MachineFault.h"
#include "sim/cmos/TraceAreaMap.h"
#include "sim/uefi/InterfaceGuids.h"

namespace lvdsdxe::sim {
namespace {

// Gives a part a sink for as long as it lives, then gives back the one before.
class ScopedCommandSink {
 public:
  // The initialiser list reads the old sink before the body replaces it.
  ScopedCommandSink(SpiNorPart& part, SpiCommandSink& sink) : part_(part), before_(part.command_sink()) {
    part.SetCommandSink(&sink);
  }
  ~ScopedCommandSink() { part_.SetCommandSink(before_); }
  // A copy would put the old sink back a second time, perhaps over one set since.
  ScopedCommandSink(const ScopedCommandSink&) = delete;
  ScopedCommandSink& operator=(const ScopedCommandSink&) = delete;

 private:
  SpiNorPart& part_;
  SpiCommandSink* before_;
};

// `name_end` is the name search's result over the flash service's first read.
std::optional<SetupOrigin> SetupFromBoot(UefiPlatform& uefi, const FlashService* flash,
                                         std::optional<uint64_t> name_end) {
  SetupOrigin origin;
  // The source is inferred from the firmware's calls. If it asked for a variable, the last status
  // decides between variable and default; if it only looked up the flash service, the HOB was the
  // source; with neither, there is no origin to report.
  if (!uefi.get_variable_statuses().empty()) {
    origin.source = EFI_ERROR(uefi.get_variable_statuses().back()) ? SetupSource::kDefault : SetupSource::kVariable;
  } else if (uefi.protocols().lookups(kFlashServiceProtocolGuid) > 0) {
    origin.source = SetupSource::kHob;
  } else {
    return std::nullopt;
  }
  if (flash == nullptr || flash->reads().empty()) return origin;
  const FlashTransfer& read = flash->reads().front();
  if (!name_end) return origin;
  const auto bytes_at = [&](std::span<const uint8_t> store) -> std::optional<std::array<uint8_t, 2>> {
    // The two setup bytes lie 2 and 3 past the end of the name. With the name ending at 100 they
    // are bytes 102 and 103, so the store must hold at least 104.
    if (*name_end + 3 >= store.size()) return std::nullopt;
    return std::array<uint8_t, 2>{store[*name_end + 2], store[*name_end + 3]};
  };
  // A write-back shows the bytes the firmware settled on, so it goes before the read; the name's
  // place still comes from the first read. Without a write-back, a failed or short read leaves the
  // bytes unset.
  if (!flash->write_backs().empty()) {
    origin.bytes = bytes_at(flash->write_backs().front().data);
  } else if (!EFI_ERROR(read.status) && read.data.size() == read.size) {
    origin.bytes = bytes_at(read.data);
  }
  return origin;
}

HobListDescription DescribeHobList(const HobConfig& hob) {
  HobListDescription description{hob.others};
  if (hob.lvds_setup) {
    description.hobs.push_back(GuidHob(kLvdsSetupHobGuid, {(*hob.lvds_setup)[0], (*hob.lvds_setup)[1]}));
  }
  return description;
}

// Bounds a boot's virtual time for as long as it lives.
class BootDeadline {
 public:
  BootDeadline(Machine& machine, uint64_t limit_ns) : machine_(machine) {
    const uint64_t now = machine.now_ns();
    // The sum saturates instead of wrapping to a deadline already past. UINT64_MAX means no limit,
    // since the clock must exceed the deadline to count as late; the destructor lifts the limit
    // with the same value.
    machine.SetDeadline(limit_ns > UINT64_MAX - now ? UINT64_MAX : now + limit_ns,
                        fmt::format("the boot ran for more than {:.6f} s of virtual time, the board's limit "
                                    "(boot.time_limit_ns), and was stopped there",
                                    static_cast<double>(limit_ns) / 1e9));
  }
  ~BootDeadline() { machine_.SetDeadline(UINT64_MAX); }
  BootDeadline(const BootDeadline&) = delete;
  BootDeadline& operator=(const BootDeadline&) = delete;

 private:
  Machine& machine_;
};

}  // namespace

SpiSubsystemConfig DefaultSpiConfig() {
  SpiSubsystemConfig spi;
  spi.part = "Winbond W25Q128JV";
  spi.controller.registers[0x50] = 0;  // this controller does not allow ROM3
  return spi;
}

PcdDatabase DefaultPcdDatabase() {
  PcdDatabase pcd;
  for (uint64_t token : {843, 1178, 1179}) pcd[token] = {PcdType::kBool, 1};
  for (uint64_t token : {1101, 1177, 1183, 1181, 1180}) pcd[token] = {PcdType::kUint8, 0x5A};
  for (uint64_t token : {1182, 1111, 1110}) pcd[token] = {PcdType::kUint32, 0x12345678};
  return pcd;
}

std::vector<uint8_t> DefaultCmosImage() {
  std::vector<uint8_t> image(CmosRtc::kImageSize, 0);
  // The extended bank follows the standard one in the image, hence the added offset.
  image[CmosRtc::kStandardSize + trace_area::kTraceEnableIndex] = 1;
  return image;
}

BoardConfig DefaultBoardConfig() { return {}; }

const char* SetupSourceName(SetupSource source) {
  switch (source) {
    case SetupSource::kHob:
      return "hob";
    case SetupSource::kVariable:
      return "variable";
    case SetupSource::kDefault:
      return "default";
  }
  return "?";
}

// The parts are built from config_, because the parameter has been moved from. The PCD database
// starts empty and gets its configured content at each platform reset. The flash service's
// callbacks hold this board's address and ask for the part anew on every call.
Board::Board(BoardConfig config)
    : config_(std::move(config)),
      machine_(config_.cpu),
      cmos_(machine_, config_.cmos.time),
      spi_(machine_, config_.spi),
      uefi_(std::make_unique<UefiPlatform>(machine_)),
      pcd_(std::make_unique<PcdProtocols>(PcdDatabase{}, uefi_->log())),
      flash_service_(std::make_unique<FlashService>(
          machine_, uefi_->log(),
          FlashBacking{[this]() -> SpiNorPart& { return spi_.part(); }, [this](uint64_t a) { return FlashOffsetOf(a); }})),
      debug_service_(std::make_unique<DebugServiceDouble>(uefi_->log())) {
  cmos_.ImportImage(config_.cmos.image);
  cmos_.SetClock(config_.cmos.time);
  LayOutNvram(config_.nvram, spi_.part().contents(), [this](uint64_t a) { return FlashOffsetOf(a); });
  // The part holds the initial contents now; a whole part's image need not be kept twice.
  std::vector<uint8_t>().swap(config_.spi.contents);
}

Board::Board() : Board(DefaultBoardConfig()) {}

Board::~Board() = default;

std::optional<uint64_t> Board::FlashOffsetOf(uint64_t address) {
  const auto flash_address = spi_.windows().decoder().FlashAddress(address);
  if (!flash_address) return std::nullopt;
  // Addresses beyond the part wrap around: on a 16 MiB part, flash address 0x1000010 becomes
  // offset 0x10.
  return *flash_address % spi_.part().contents().size();
}

// The span is a live view of the part's contents, not a copy. It is empty when the store's address
// does not decode to flash or the store would run past the end of the part.
std::span<const uint8_t> Board::Store(NvramStore store) {
  const auto offset = FlashOffsetOf(StoreAddress(store));
  if (!offset || *offset + kNvramStoreSize > spi_.part().contents().size()) return {};
  return spi_.part().contents().subspan(*offset, kNvramStoreSize);
}

void Board::ResetPlatform() {
  image_.reset();
  uefi_->Reset();
  uefi_->log().KeepCalls(keep_records_);
  // A raw HOB list takes precedence, and the described HOBs, the setup HOB among them, are then
  // ignored.
  if (config_.hob.published && config_.hob.raw) {
    uefi_->InstallHobList(std::span<const uint8_t>(*config_.hob.raw));
  } else if (config_.hob.published) {
    uefi_->InstallHobList(DescribeHobList(config_.hob));
  }
  if (config_.lvds_setup_variable) {
    uefi_->variables().Set(u"LVDSSetupData", kLvdsSetupVariableGuid, {.data = *config_.lvds_setup_variable});
  }
  uefi_->variables().forced_status() = config_.faults.get_variable;
  uefi_->variables().status_after_data() = config_.faults.get_variable_after_data;
  uefi_->pool().faults() = config_.faults.pool;

  pcd_->Reset(config_.pcd);
  pcd_->Install(uefi_->protocols(), config_.protocols.pcd, config_.protocols.efi_pcd);
  uefi_->protocols().Name(kFlashServiceProtocolGuid, "gFlashServiceProtocolGuid");
  flash_service_->Reset();
  flash_service_offered_ = config_.protocols.flash_service;
  if (flash_service_offered_) {
    flash_service_->faults() = config_.faults.flash_service;
    flash_service_->Install(uefi_->protocols());
  }
}

// The returned image belongs to the board and is destroyed by the next platform reset, so a
// reference must not be kept across boots.
FirmwareImage& Board::LoadImage() {
  ResetPlatform();
  image_ = std::make_unique<FirmwareImage>(machine_);
  // The debug service is set up here and not in ResetPlatform, because it needs the address of a
  // function inside the image just loaded.
  uefi_->protocols().Name(kDebugServiceProtocolGuid, "gDebugServiceProtocolGuid");
  // The double shows each report as the image's own print engine formats it.
  debug_service_->Reset(reinterpret_cast<DebugServiceDouble::FormatTextListFn>(image_->Lookup("FormatTextList")));
  debug_service_offered_ = config_.protocols.debug_service;
  if (debug_service_offered_) {
    debug_service_->set_status(config_.faults.debug_service_status);
    debug_service_->Install(uefi_->protocols());
  }
  return *image_;
}

// The machine's texts and the CMOS log switch at once, but the service log follows only at the
// next platform reset.
void Board::KeepBootRecords(bool keep) {
  keep_records_ = keep;
  machine_.KeepTraceTexts(keep);
  cmos_.KeepLog(keep);
}

BootResult Board::Boot() { return Boot([](FirmwareImage&) {}); }

// The callback runs on the loaded image before its entry point. CMOS accesses it makes are cleared
// from the log, and virtual time it uses is not counted, as the start time is taken after it.
BootResult Board::Boot(const std::function<void(FirmwareImage&)>& prepare) {
  LoadImage();
  prepare(*image_);
  cmos_.ClearLog();
  BootResult result;
  result.started_ns = machine_.now_ns();
  const size_t texts_before = machine_.trace_texts().size();
  // A boot takes few SPI commands, so it keeps them all.
  spi_commands_.Clear();
  // The part's counters run on from boot to boot, so this boot's share is the difference taken at
  // the end.
  const SpiCommandCounts counts_before = spi_.part().counts();
  {
    // The enclosing block puts back the old sink and lifts the deadline before the results are
    // read, and also when some other exception leaves it.
    std::optional<ScopedCommandSink> listening;
    if (keep_records_) listening.emplace(spi_.part(), spi_commands_);
    const BootDeadline deadline(machine_, config_.boot_time_limit_ns);
    auto* entry = image_->Symbol<std::remove_pointer_t<EFI_IMAGE_ENTRY_POINT>>("LvdsModuleEntry");
    try {
      result.status = entry(image_.get(), uefi_->system_table());
    } catch (const MachineFault& fault) {
      result.fault = fault.what();
    }
  }
  result.finished_ns = machine_.now_ns();
  result.spi_commands = spi_commands_.TakeLog();
  result.spi_counts = spi_.part().counts().Since(counts_before);

  std::optional<uint64_t> name_end;  // searched once: a store is 128 KiB
  if (flash_service() != nullptr && !flash_service_->reads().empty()) {
    name_end = FindLvdsSetupName(flash_service_->reads().front().data);
  }
  result.setup = SetupFromBoot(*uefi_, flash_service(), name_end);
  if (flash_service() != nullptr) {
    if (!flash_service_->reads().empty()) {
      const FlashTransfer& read = flash_service_->reads().front();
      result.store_address = read.address;
      if (read.data.size() == read.size) result.key_offset = LvdsRecordAt(name_end, read.data.size());
    }
    result.write_backs = static_cast<uint32_t>(flash_service_->write_backs().size());
  }

  const Pool& pool = uefi_->pool();
  result.allocations = static_cast<uint32_t>(pool.blocks().size());
  result.frees = pool.frees();
  // A module that failed or faulted should leave nothing behind, so each live block counts as a
  // leak. After success only boot-services data does: a live block of another type is reported
  // after an error status but not after a good one.
  const bool unloaded = result.fault || EFI_ERROR(result.status);
  for (const PoolBlock& block : pool.blocks()) {
    if (block.live && (unloaded || block.type == EfiBootServicesData)) result.leaks.push_back(block);
  }
  result.service_problems = pool.problems();
  std::ranges::copy(uefi_->events().problems(), std::back_inserter(result.service_problems));
  if (keep_records_) {
    result.service_calls = uefi_->log().calls();
    if (debug_service() != nullptr) result.debug_service_calls = debug_service_->calls();
    result.cmos_accesses = cmos_.log();
    result.trace_texts = machine_.TakeTraceTexts(texts_before);  // so that boot after boot keeps none
  }
  return result;
}

BoardState Board::ExportState() {
  const auto contents = spi_.part().contents();
  return {{contents.begin(), contents.end()}, cmos_.ExportImage(), spi_.part().status_word()};
}

void Board::ImportState(const BoardState& state) {
  const auto contents = spi_.part().contents();
  // Both sizes are checked before anything is changed, so a rejected state leaves the board as it
  // was.
  if (state.flash.size() != contents.size()) {
    throw std::invalid_argument(fmt::format("the flash image holds {} bytes, but the board's part holds {}",
                                            state.flash.size(), contents.size()));
  }
  if (state.cmos.size() != CmosRtc::kImageSize) {
    throw std::invalid_argument(fmt::format("the CMOS image holds {} bytes, but the board's CMOS holds {}",
                                            state.cmos.size(), CmosRtc::kImageSize));
  }
  cmos_.ImportImage(state.cmos);
  // Set after the import, as in the constructor, so that the clock shows the configured time and
  // not the one saved in the image.
  cmos_.SetClock(config_.cmos.time);
  std::ranges::copy(state.flash, contents.begin());
  // The saved status word is applied only to a part whose status is non-volatile; for others it is
  // ignored.
  if (!spi_.part().datasheet().status_volatile) spi_.part().RestoreStatusWord(state.flash_status);
}

}  // namespace lvdsdxe::sim
