// A freshly loaded firmware image.
//
// The image module is mapped into the process once, when an image of its file is first loaded.
// Its code and read-only data (relocated, then protected by the loader) are the same in every
// load of that file and nothing can change them, so every image shares them, as a loader shares
// a file's code between processes. What belongs to one image is the module's writable data: the
// initialised data, the zero-filled data and the loader's writable tables. Every FirmwareImage
// gets all of it written afresh from the module's load image, the bytes the loader left there
// before any firmware code ran (the firmware has no constructors: every global is
// constant-initialised); only sections that no code writes after relocation (the coverage
// instrumentation's address table) are shared like the code. Each image therefore starts from the load value of every global,
// whatever globals the firmware gains and whatever the image before it did: a load of the
// image's sections, not a reset of chosen globals. Only one image is loaded at a time.
#pragma once

#include <filesystem>
#include <string>
#include <type_traits>

#include "platform/host/HostBus.h"

namespace lvdsdxe::sim {

class FirmwareImage {
 public:
  // The image module beside the running program, or the one named by $LVDSDXE_IMAGE when the
  // program started.
  static const std::filesystem::path& DefaultPath();

  // Throws std::logic_error while another image is loaded, std::runtime_error when the module
  // cannot be loaded. Loading an image of another file unmaps the module loaded before.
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
};

}  // namespace lvdsdxe::sim

// The loaded image's instance of a firmware symbol declared in a firmware header, typed as
// declared: a function pointer for a function, a pointer to the global for a global. The cast
// is spelled outside any template so that an EFIAPI function keeps its calling convention.
#define IMAGE_SYMBOL(image, name) (reinterpret_cast<decltype(&(name))>((image).Lookup(#name)))
