// A freshly loaded firmware image. By default every boot opens the image module anew, so the
// firmware's globals start from their load values exactly as after a real image load; closing it
// discards them. Only one image is loaded at a time.
//
// Programs that boot many times (fuzz targets, sweeps) may instead keep the module open and
// restart it: right after the module is first opened, before any firmware code has run, its
// writable data is the load image (every global is constant-initialised), and that snapshot is
// copied back each time a FirmwareImage is created again. This is the loader's doing, not a reset
// of chosen globals, so it stays right whatever globals the firmware gains.
#pragma once

#include <filesystem>
#include <string>
#include <type_traits>

#include "platform/host/HostBus.h"

namespace lvdsdxe::sim {

enum class ImageLoading {
  kFreshOpen,  // open the module for every image and close it afterwards
  kRestart,    // open it once; every later image copies the load image back in place
};

class FirmwareImage {
 public:
  // The image module beside the running program, or the one named by $LVDSDXE_IMAGE.
  static std::filesystem::path DefaultPath();

  // How later images are loaded. Switching back to kFreshOpen closes a module kept open for
  // restarts. Throws std::logic_error while an image is loaded.
  static void SetLoading(ImageLoading loading);
  static ImageLoading Loading();

  explicit FirmwareImage(HostBus& bus, const std::filesystem::path& path = DefaultPath());
  ~FirmwareImage();
  FirmwareImage(const FirmwareImage&) = delete;
  FirmwareImage& operator=(const FirmwareImage&) = delete;

  // The image's own instance of a firmware function or global, by its C name.
  template <class T>
  T* Symbol(const char* name) const {
    return reinterpret_cast<T*>(Lookup(name));
  }
  void* Lookup(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace lvdsdxe::sim

// The loaded image's instance of a firmware symbol declared in a firmware header, typed as
// declared: a function pointer for a function, a pointer to the global for a global. The cast
// is spelled outside any template so that an EFIAPI function keeps its calling convention.
#define IMAGE_SYMBOL(image, name) (reinterpret_cast<decltype(&(name))>((image).Lookup(#name)))
