/*
 * Runs flash identification repeatedly on one machine, replacing the image and platform each time
 * while the SPI hardware stays. Identify destroys the previous image, so references to it end with
 * the next call.
 */
#include "tests/support/IdentificationBoard.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "core/LibraryServices.h"

namespace lvdsdxe::test {

IdentificationBoard::IdentificationBoard() : cmos_(machine_), spi_(machine_, {}) {}

sim::FirmwareImage& IdentificationBoard::Identify(std::vector<uint8_t> jedec_id, std::vector<uint8_t> id90, Run run) {
  image_.reset();
  platform_.reset();  // its call log would grow without end
  platform_ = std::make_unique<sim::UefiPlatform>(machine_);
  spi_.part().SetIdentification(std::move(jedec_id), std::move(id90));
  spi_.part().PowerCycle();
  cmos_.ClearLog();

  image_.emplace(machine_);
  *IMAGE_SYMBOL(*image_, gSystemTable) = platform_->system_table();
  const uint64_t start = machine_.now_ns();
  // The part's counters run on across calls, so this copy is subtracted afterwards to get this
  // run's commands.
  const sim::SpiCommandCounts counts = spi_.part().counts();
  if (run == Run::kStartup) {
    IMAGE_SYMBOL(*image_, SpiFlashLibraryStartup)();
  } else {
    IMAGE_SYMBOL(*image_, TakeSpiRegisterSnapshot)();
    IMAGE_SYMBOL(*image_, IdentifyFlashPart)();
  }
  // Skipped when the run throws, which leaves the previous run's figures in place.
  last_run_ns_ = machine_.now_ns() - start;
  last_run_commands_ = spi_.part().counts().Since(counts);
  return *image_;
}

}  // namespace lvdsdxe::test
