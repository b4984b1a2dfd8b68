#include "sim/Board.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

#include "LVDS/LVDSDxe.h"
#include "debug/TraceArea.h"
#include "sim/MachineFault.h"
#include "sim/uefi/Guid.h"

namespace lvdsdxe::sim {
namespace {

// Gives a part a sink for as long as it lives, then gives back the one before.
class ScopedCommandSink {
 public:
  ScopedCommandSink(SpiFlashPart& part, SpiCommandSink& sink) : part_(part), before_(part.command_sink()) {
    part.SetCommandSink(&sink);
  }
  ~ScopedCommandSink() { part_.SetCommandSink(before_); }
  ScopedCommandSink(const ScopedCommandSink&) = delete;
  ScopedCommandSink& operator=(const ScopedCommandSink&) = delete;

 private:
  SpiFlashPart& part_;
  SpiCommandSink* before_;
};

// The first LVDS setup HOB's bytes, found as the driver walks the list: the first HOB stepped
// over untested, a HobLength below a header ending the walk, GUID HOBs too short to hold the
// setup bytes passed by.
std::optional<std::array<uint8_t, 2>> LvdsSetupInHobList(const HobListImage& list) {
  const std::span<const uint8_t> bytes = list.bytes_with_run_off();
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  size_t at = 0;
  while (at + kLvdsSetupHobLength <= bytes.size() && u16(at) != EFI_HOB_TYPE_END_OF_HOB_LIST) {
    do {
      const uint16_t length = u16(at + 2);
      if (length < sizeof(EFI_HOB_GENERIC_HEADER)) return std::nullopt;
      at += length;
      if (at + kLvdsSetupHobLength > bytes.size()) return std::nullopt;
    } while (u16(at) != EFI_HOB_TYPE_END_OF_HOB_LIST && u16(at) != EFI_HOB_TYPE_GUID_EXTENSION);
    if (u16(at) == EFI_HOB_TYPE_END_OF_HOB_LIST) return std::nullopt;
    if (u16(at + 2) >= kLvdsSetupHobLength &&
        std::memcmp(&bytes[at + 8], &gLvdsSetupHobGuid, sizeof(EFI_GUID)) == 0) {
      return std::array<uint8_t, 2>{bytes[at + 24], bytes[at + 25]};
    }
  }
  return std::nullopt;
}

HobListImage BuildHobList(const HobConfig& hob) {
  if (hob.raw) return HobListImage::FromBytes(*hob.raw);
  HobListDescription description{hob.others};
  if (hob.lvds_setup) {
    description.hobs.push_back(GuidHob(gLvdsSetupHobGuid, {(*hob.lvds_setup)[0], (*hob.lvds_setup)[1]}));
  }
  return HobListImage::Build(description);
}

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
  image[CmosRtc::kStandardSize + kTraceEnableIndex] = 1;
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

Board::Board(BoardConfig config)
    : config_(std::move(config)),
      machine_(config_.cpu),
      cmos_(machine_, config_.cmos.time),
      spi_(machine_, config_.spi) {
  cmos_.ImportImage(config_.cmos.image);
  cmos_.SetClock(config_.cmos.time);
  LayOutNvram(config_.nvram, spi_.part().contents(), [this](uint64_t a) { return FlashOffsetOf(a); });
}

Board::Board() : Board(DefaultBoardConfig()) {}

Board::~Board() = default;

std::optional<uint64_t> Board::FlashOffsetOf(uint64_t address) {
  const auto flash_address = spi_.windows().decoder().FlashAddress(address);
  if (!flash_address) return std::nullopt;
  return *flash_address % spi_.part().contents().size();
}

std::span<const uint8_t> Board::Store(NvramStore store) {
  const auto offset = FlashOffsetOf(StoreAddress(store));
  if (!offset || *offset + kNvramStoreSize > spi_.part().contents().size()) return {};
  return spi_.part().contents().subspan(*offset, kNvramStoreSize);
}

void Board::ResetPlatform() {
  image_.reset();
  debug_service_.reset();
  flash_service_.reset();
  pcd_.reset();
  uefi_.reset();

  uefi_ = std::make_unique<UefiPlatform>(machine_);
  if (config_.hob.published) uefi_->InstallHobList(BuildHobList(config_.hob));
  if (config_.lvds_setup_variable) {
    uefi_->variables().Set(u"LVDSSetupData", gLvdsSetupVariableGuid, {.data = *config_.lvds_setup_variable});
  }
  uefi_->variables().forced_status() = config_.faults.get_variable;
  uefi_->pool().faults() = config_.faults.pool;

  pcd_ = std::make_unique<PcdProtocols>(config_.pcd, uefi_->log());
  pcd_->Install(uefi_->protocols(), config_.protocols.pcd, config_.protocols.efi_pcd);
  uefi_->protocols().Name(gFlashServiceProtocolGuid, "gFlashServiceProtocolGuid");
  if (config_.protocols.flash_service) {
    flash_service_ = std::make_unique<FlashService>(
        machine_, uefi_->log(),
        FlashBacking{[this] { return spi_.part().contents(); }, [this](uint64_t a) { return FlashOffsetOf(a); }});
    flash_service_->faults() = config_.faults.flash_service;
    flash_service_->Install(uefi_->protocols());
  }
}

FirmwareImage& Board::LoadImage() {
  ResetPlatform();
  image_ = std::make_unique<FirmwareImage>(machine_);
  uefi_->protocols().Name(gDebugServiceProtocolGuid, "gDebugServiceProtocolGuid");
  if (config_.protocols.debug_service) {
    // The double shows each report as the image's own print engine formats it.
    debug_service_ = std::make_unique<DebugServiceDouble>(uefi_->log(), IMAGE_SYMBOL(*image_, FormatTextList));
    debug_service_->set_status(config_.faults.debug_service_status);
    debug_service_->Install(uefi_->protocols());
  }
  return *image_;
}

BootResult Board::Boot() { return Boot([](FirmwareImage&) {}); }

BootResult Board::Boot(const std::function<void(FirmwareImage&)>& prepare) {
  LoadImage();
  prepare(*image_);
  cmos_.ClearLog();
  BootResult result;
  result.started_ns = machine_.now_ns();
  // A boot takes few SPI commands, so it keeps them all.
  SpiCommandRecorder spi_commands;
  const SpiCommandCounts counts_before = spi_.part().counts();
  {
    const ScopedCommandSink listening(spi_.part(), spi_commands);
    auto* entry = image_->Symbol<std::remove_pointer_t<EFI_IMAGE_ENTRY_POINT>>("LvdsModuleEntry");
    try {
      result.status = entry(image_.get(), uefi_->system_table());
    } catch (const MachineFault& fault) {
      result.fault = fault.what();
    }
  }
  result.finished_ns = machine_.now_ns();
  result.spi_commands = spi_commands.log();
  result.spi_counts = spi_.part().counts().Since(counts_before);

  const CallLog& log = uefi_->log();
  if (log.Count("GetVariable") > 0) {
    const Variable* variable = uefi_->variables().Find(u"LVDSSetupData", gLvdsSetupVariableGuid);
    if (variable != nullptr && variable->data.size() == 2 && !config_.faults.get_variable) {
      result.setup = SetupOrigin{SetupSource::kVariable, variable->data[0], variable->data[1]};
    } else {
      result.setup = SetupOrigin{SetupSource::kDefault, kDefaultLvdsControl, kDefaultPanelType};
    }
  } else if (log.Count("LocateProtocol", "gFlashServiceProtocolGuid") > 0 && uefi_->hob_list() != nullptr) {
    if (const auto bytes = LvdsSetupInHobList(*uefi_->hob_list())) {
      result.setup = SetupOrigin{SetupSource::kHob, (*bytes)[0], (*bytes)[1]};
    }
  }
  if (flash_service_ != nullptr) {
    if (!flash_service_->reads().empty()) {
      result.store_address = flash_service_->reads().front().address;
      const NvramStore store = *result.store_address == kBackupNvramAddress ? NvramStore::kBackup : NvramStore::kMain;
      result.key_offset = FindLvdsRecord(Store(store));
    }
    result.write_backs = static_cast<uint32_t>(flash_service_->write_backs().size());
  }

  const Pool& pool = uefi_->pool();
  result.allocations = static_cast<uint32_t>(pool.blocks().size());
  result.frees = pool.frees();
  const bool unloaded = result.fault || EFI_ERROR(result.status);
  for (const PoolBlock& block : pool.live()) {
    if (unloaded || block.type == EfiBootServicesData) result.leaks.push_back(block);
  }
  result.service_problems = pool.problems();
  std::ranges::copy(uefi_->events().problems(), std::back_inserter(result.service_problems));
  result.service_calls = log.calls();
  if (debug_service_ != nullptr) result.debug_service_calls = debug_service_->calls();
  result.cmos_accesses = cmos_.log();
  return result;
}

BoardState Board::ExportState() {
  const auto contents = spi_.part().contents();
  return {{contents.begin(), contents.end()}, cmos_.ExportImage()};
}

void Board::ImportState(const BoardState& state) {
  const auto contents = spi_.part().contents();
  if (state.flash.size() != contents.size()) {
    throw std::invalid_argument(fmt::format("the flash image holds {} bytes, but the board's part holds {}",
                                            state.flash.size(), contents.size()));
  }
  if (state.cmos.size() != CmosRtc::kImageSize) {
    throw std::invalid_argument(fmt::format("the CMOS image holds {} bytes, but the board's CMOS holds {}",
                                            state.cmos.size(), CmosRtc::kImageSize));
  }
  cmos_.ImportImage(state.cmos);
  cmos_.SetClock(config_.cmos.time);
  std::ranges::copy(state.flash, contents.begin());
}

}  // namespace lvdsdxe::sim
