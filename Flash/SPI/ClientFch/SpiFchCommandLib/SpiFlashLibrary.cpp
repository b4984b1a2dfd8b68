#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFallbackFlash.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "core/HobList.h"
#include "platform/Hardware.h"

extern "C" {

constinit VOID* gSpiHobList = nullptr;

VOID SpiFlashLibraryStartup(VOID) {
  // A controller that reads all ones is not there: only the fallback device can serve then.
  if (MmioRead32(SpiBaseAddress) == 0xFFFFFFFF) {
    gFallbackIdentifier = InstallFallbackFlashDevice;
  }
  TakeSpiRegisterSnapshot();
  ReadRom2Window();
  DetectRom3Window();
  gPspSpiMailbox = nullptr;
  if (gSpiHobList == nullptr) {
    LocateHobList(&gSpiHobList);
  }
  IdentifyFlashPart();
}

}  // extern "C"
