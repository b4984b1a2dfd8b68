// The whole simulated board: machine, CMOS and RTC, SPI flash hardware and the UEFI platform,
// assembled from one plain-data description. Its default is the typical boot: a Winbond EF 40 18
// part of 16 MiB behind a 16 MiB ROM2 window at 0xFF000000, a family 17h model 31h processor
// whose SPI controller does not allow ROM3, an LVDS setup HOB whose bytes differ from the
// store's, no "LVDSSetupData" variable, main flag 0xE0 and backup flag 0xFF, both PCD
// protocols, the flash service, and a CMOS trace area an earlier boot initialised.
//
// Every Boot() loads a fresh firmware image onto a freshly reset UEFI platform and calls its
// entry point; flash contents and CMOS carry over from boot to boot, as across a reset, and can
// be exported and imported to keep them between processes. The platform's objects are made
// once and reset before every boot to their state as made, keeping their memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/Cpu.h"
#include "sim/FirmwareImage.h"
#include "sim/Machine.h"
#include "sim/cmos/CmosRtc.h"
#include "sim/spi/SpiSubsystem.h"
#include "sim/uefi/DebugServiceDouble.h"
#include "sim/uefi/FlashService.h"
#include "sim/uefi/HobListImage.h"
#include "sim/uefi/NvramStores.h"
#include "sim/uefi/PcdProtocols.h"
#include "sim/uefi/UefiPlatform.h"

namespace lvdsdxe::sim {

// The flash hardware of the typical boot: Winbond W25Q128JV, ROM3 not allowed (SPI 0x50 bit 0).
SpiSubsystemConfig DefaultSpiConfig();
// The eleven tokens the PCD snapshot reads: TRUE for the booleans, 0x5A for the 8-bit and
// 0x12345678 for the 32-bit ones.
PcdDatabase DefaultPcdDatabase();
// Both banks zero but for TraceEnable (extended 0x98) = 1: an earlier boot initialised the area.
std::vector<uint8_t> DefaultCmosImage();

struct CmosConfig {
  RtcTime time{2024, 6, 14, 9, 30, 0};
  std::vector<uint8_t> image = DefaultCmosImage();  // CmosRtc::kImageSize bytes
};

struct HobConfig {
  bool published = true;  // false: the configuration table holds no HOB list
  // The LVDS setup HOB's two bytes (LvdsControl, PanelType); nullopt: no such HOB.
  std::optional<std::array<uint8_t, 2>> lvds_setup = std::array<uint8_t, 2>{0x01, 0x03};
  std::vector<HobDescription> others;               // placed before the LVDS setup HOB
  std::optional<std::vector<uint8_t>> raw;  // the whole list as bytes, instead of the above
};

struct ProtocolPresence {
  bool pcd = true;
  bool efi_pcd = true;
  bool flash_service = true;
  bool debug_service = true;
};

struct BoardFaults {
  PoolFaults pool;
  FlashServiceFaults flash_service;
  std::optional<EFI_STATUS> get_variable;  // every GetVariable returns this
  // A GetVariable that wrote the data returns this: a warning, or an error it found after the copy.
  std::optional<EFI_STATUS> get_variable_after_data;
  EFI_STATUS debug_service_status = EFI_SUCCESS;  // what the debug service returns
};

struct BoardConfig {
  CpuConfig cpu;
  SpiSubsystemConfig spi = DefaultSpiConfig();
  CmosConfig cmos;
  HobConfig hob;
  std::optional<std::vector<uint8_t>> lvds_setup_variable;  // nullopt: no such variable
  NvramDescription nvram;  // laid over the part's initial contents
  PcdDatabase pcd = DefaultPcdDatabase();
  ProtocolPresence protocols;
  BoardFaults faults;
  // A boot that runs longer in virtual time ends in a machine fault; a normal boot takes
  // milliseconds.
  uint64_t boot_time_limit_ns = 60'000'000'000;
};

BoardConfig DefaultBoardConfig();

enum class SetupSource { kHob, kVariable, kDefault };
const char* SetupSourceName(SetupSource source);  // "hob", "variable", "default"

// Where the driver took its setup bytes from, read off what it did: the variable path calls
// GetVariable, whose status tells the variable from the default; the HOB path goes straight to
// the store update, which begins by locating the flash service. The bytes show in the store
// update: the two behind the name in the store written back or, with nothing written, the equal
// ones in the store it read; nullopt when the update never reached them (no name, a failed read).
struct SetupOrigin {
  SetupSource source;
  std::optional<std::array<uint8_t, 2>> bytes;
};

struct BootResult {
  EFI_STATUS status = EFI_SUCCESS;  // the entry point's, when it returned
  std::optional<std::string> fault;  // the diagnostic of a machine fault that ended the boot
  std::optional<SetupOrigin> setup;  // nullopt when the boot ended before choosing
  std::optional<uint64_t> store_address;  // the store the flash service read
  std::optional<uint64_t> key_offset;     // where in the bytes it read the driver's search finds the record
  uint32_t write_backs = 0;

  uint32_t allocations = 0;  // AllocatePool calls that succeeded
  uint32_t frees = 0;
  // Pool blocks the boot left behind that it should not have: every boot-services block, and
  // after an error status (the image is unloaded) every block.
  std::vector<PoolBlock> leaks;
  std::vector<std::string> service_problems;  // bad frees, bad event handles, bad arguments

  std::vector<ServiceCall> service_calls;
  std::vector<DebugServiceDouble::Call> debug_service_calls;
  SpiCommandLog spi_commands;
  SpiCommandCounts spi_counts;  // of the same commands
  std::vector<CmosAccess> cmos_accesses;
  std::vector<std::string> trace_texts;  // every trace point's message, as formatted, in order
  uint64_t started_ns = 0;
  uint64_t finished_ns = 0;
};

// What a board keeps across resets: the part's contents and the CMOS image.
struct BoardState {
  std::vector<uint8_t> flash;
  std::vector<uint8_t> cmos;
  uint16_t flash_status = 0;  // the part's status word; kept only where it is non-volatile
};

class Board {
 public:
  Board();  // the typical boot
  explicit Board(BoardConfig config);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Resets the UEFI platform and loads a fresh image without calling it; the image and the
  // platform stay until the next load or boot.
  FirmwareImage& LoadImage();
  // LoadImage, then one call of the entry point; `prepare` runs on the loaded image first.
  BootResult Boot();
  BootResult Boot(const std::function<void(FirmwareImage&)>& prepare);

  FirmwareImage& image() { return *image_; }
  Machine& machine() { return machine_; }
  CmosRtc& cmos() { return cmos_; }
  SpiSubsystem& spi() { return spi_; }
  UefiPlatform& uefi() { return *uefi_; }
  // NULL when the platform of the last load offers no such protocol.
  FlashService* flash_service() { return flash_service_offered_ ? flash_service_.get() : nullptr; }
  DebugServiceDouble* debug_service() { return debug_service_offered_ ? debug_service_.get() : nullptr; }
  // The platform's part of the description (HOB list, variable, PCD database, protocols,
  // faults) is applied afresh at every boot and may be changed between boots; the hardware's
  // part was applied when the board was built.
  BoardConfig& config() { return config_; }
  // Whether a boot's result holds the records of what the boot did (the default: every SPI
  // command, service call, debug-service call, CMOS access and trace text) or only what is read
  // off them (the SPI counts, the setup origin, leaks, misuse), for callers that boot many times
  // and look at none of the records.
  void KeepBootRecords(bool keep);

  // A store's 128 KiB as the part holds them now.
  std::span<const uint8_t> Store(NvramStore store);
  // The part's offset of a memory-mapped flash address, as the flash windows decode it.
  std::optional<uint64_t> FlashOffsetOf(uint64_t address);

  BoardState ExportState();
  // Throws std::invalid_argument, naming the part, when a size does not match this board.
  void ImportState(const BoardState& state);

 private:
  void ResetPlatform();

  // Declared in the order of assembly: the image goes first, the machine last.
  BoardConfig config_;
  Machine machine_;
  CmosRtc cmos_;
  SpiSubsystem spi_;
  std::unique_ptr<UefiPlatform> uefi_;
  std::unique_ptr<PcdProtocols> pcd_;
  std::unique_ptr<FlashService> flash_service_;
  std::unique_ptr<DebugServiceDouble> debug_service_;
  bool flash_service_offered_ = false;
  bool debug_service_offered_ = false;
  std::unique_ptr<FirmwareImage> image_;
  // Kept from boot to boot, so that its block of command bytes is filled on and its command
  // list refilled rather than made anew: the logs handed out before keep theirs as they were.
  SpiCommandRecorder spi_commands_;
  bool keep_records_ = true;
};

}  // namespace lvdsdxe::sim
