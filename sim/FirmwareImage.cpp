#include "sim/FirmwareImage.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lvdsdxe::sim {
namespace {

std::atomic<bool> gImageLoaded{false};
ImageLoading gLoading = ImageLoading::kFreshOpen;

// One writable piece of the loaded module and its bytes as loaded.
struct Segment {
  uint8_t* address;
  std::vector<uint8_t> load_image;
};

// Copies that neither a sanitizer nor the compiler's memcpy sees: under AddressSanitizer the
// module's data holds the poisoned red zones around its globals, which must be copied as they are
// and stay poisoned. Whole words while both ends are word-aligned (the segments start on a page
// boundary), the rest byte by byte.
__attribute__((no_sanitize("address"))) void CopyRaw(uint8_t* to, const uint8_t* from, size_t size) {
  size_t i = 0;
  if (reinterpret_cast<uintptr_t>(to) % 8 == reinterpret_cast<uintptr_t>(from) % 8) {
    for (; i < size && reinterpret_cast<uintptr_t>(to + i) % 8 != 0; ++i) {
      static_cast<volatile uint8_t*>(to)[i] = from[i];
    }
    for (; i + 8 <= size; i += 8) {
      *reinterpret_cast<volatile uint64_t*>(to + i) = *reinterpret_cast<const volatile uint64_t*>(from + i);
    }
  }
  for (; i < size; ++i) static_cast<volatile uint8_t*>(to)[i] = from[i];
}

// The module's writable segments: each writable PT_LOAD less the part that becomes read-only
// after relocation (PT_GNU_RELRO, which the loader protects up to a page boundary).
std::vector<Segment> WritableSegments(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    throw std::runtime_error(std::string("cannot inspect the firmware image: ") + dlerror());
  }
  struct Search {
    ElfW(Addr) base;
    const ElfW(Phdr)* headers = nullptr;
    ElfW(Half) count = 0;
  } search{map->l_addr};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_addr != s->base) return 0;
        s->headers = info->dlpi_phdr;
        s->count = info->dlpi_phnum;
        return 1;
      },
      &search);
  if (search.headers == nullptr) throw std::runtime_error("the firmware image's program headers are missing");

  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t relro_end = 0;
  for (ElfW(Half) i = 0; i < search.count; ++i) {
    const ElfW(Phdr)& h = search.headers[i];
    if (h.p_type == PT_GNU_RELRO) relro_end = (search.base + h.p_vaddr + h.p_memsz) & ~(page - 1);
  }
  std::vector<Segment> segments;
  for (ElfW(Half) i = 0; i < search.count; ++i) {
    const ElfW(Phdr)& h = search.headers[i];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W) == 0) continue;
    const uintptr_t end = search.base + h.p_vaddr + h.p_memsz;
    const uintptr_t start = std::max<uintptr_t>(search.base + h.p_vaddr, relro_end);
    if (start >= end) continue;
    Segment segment{reinterpret_cast<uint8_t*>(start), std::vector<uint8_t>(end - start)};
    CopyRaw(segment.load_image.data(), segment.address, segment.load_image.size());
    segments.push_back(std::move(segment));
  }
  return segments;
}

// The module kept open for restarts.
struct Resident {
  std::filesystem::path path;
  void* handle;
  std::vector<Segment> segments;
};
std::optional<Resident> gResident;

void* OpenModule(const std::filesystem::path& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(std::string("cannot load the firmware image: ") + dlerror());
  return handle;
}

void* RestartModule(const std::filesystem::path& path) {
  if (gResident && gResident->path != path) {
    dlclose(gResident->handle);
    gResident.reset();
  }
  if (!gResident) {
    void* handle = OpenModule(path);
    gResident = Resident{path, handle, WritableSegments(handle)};
  } else {
    for (const Segment& s : gResident->segments) CopyRaw(s.address, s.load_image.data(), s.load_image.size());
  }
  return gResident->handle;
}

}  // namespace

std::filesystem::path FirmwareImage::DefaultPath() {
  if (const char* path = std::getenv("LVDSDXE_IMAGE"); path != nullptr && *path != '\0') {
    return path;
  }
  // Programs that boot many times ask for every boot; the program's folder never changes.
  static const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "liblvdsdxe_image.so";
  return beside;
}

void FirmwareImage::SetLoading(ImageLoading loading) {
  if (gImageLoaded) throw std::logic_error("cannot change how images load while one is loaded");
  if (loading == ImageLoading::kFreshOpen && gResident) {
    dlclose(gResident->handle);
    gResident.reset();
  }
  gLoading = loading;
}

ImageLoading FirmwareImage::Loading() { return gLoading; }

FirmwareImage::FirmwareImage(HostBus& bus, const std::filesystem::path& path) : path_(path) {
  if (gImageLoaded.exchange(true)) {
    throw std::logic_error("a firmware image is already loaded; close it before loading another");
  }
  try {
    handle_ = gLoading == ImageLoading::kRestart ? RestartModule(path) : OpenModule(path);
  } catch (...) {
    gImageLoaded = false;
    throw;
  }
  Symbol<void(HostBus*)>("LvdsHostAttachBus")(&bus);
}

FirmwareImage::~FirmwareImage() {
  gImageLoaded = false;
  if (gResident && handle_ == gResident->handle) return;  // kept for the next restart
  dlclose(handle_);
  // A module that stays resident would hand the next boot this boot's globals.
  if (dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    std::fprintf(stderr, "lvdsdxe: the firmware image %s stayed resident after closing\n",
                 path_.c_str());
    std::abort();
  }
}

void* FirmwareImage::Lookup(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    throw std::runtime_error(std::string("the firmware image has no symbol ") + name);
  }
  return address;
}

}  // namespace lvdsdxe::sim
