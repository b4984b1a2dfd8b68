#include "sim/FirmwareImage.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lvdsdxe::sim {
namespace {

std::atomic<bool> gImageLoaded{false};

}  // namespace

std::filesystem::path FirmwareImage::DefaultPath() {
  if (const char* path = std::getenv("LVDSDXE_IMAGE"); path != nullptr && *path != '\0') {
    return path;
  }
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "liblvdsdxe_image.so";
}

FirmwareImage::FirmwareImage(HostBus& bus, const std::filesystem::path& path) : path_(path) {
  if (gImageLoaded.exchange(true)) {
    throw std::logic_error("a firmware image is already loaded; close it before loading another");
  }
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    gImageLoaded = false;
    throw std::runtime_error(std::string("cannot load the firmware image: ") + dlerror());
  }
  Symbol<void(HostBus*)>("LvdsHostAttachBus")(&bus);
}

FirmwareImage::~FirmwareImage() {
  dlclose(handle_);
  // A module that stays resident would hand the next boot this boot's globals.
  if (dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    std::fprintf(stderr, "lvdsdxe: the firmware image %s stayed resident after closing\n",
                 path_.c_str());
    std::abort();
  }
  gImageLoaded = false;
}

void* FirmwareImage::Lookup(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    throw std::runtime_error(std::string("the firmware image has no symbol ") + name);
  }
  return address;
}

}  // namespace lvdsdxe::sim
