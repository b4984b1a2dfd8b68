#include "sim/FirmwareImage.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace lvdsdxe::sim {
namespace {

std::atomic<bool> gImageLoaded{false};

// One writable piece of the loaded module and its bytes as loaded.
struct Segment {
  uint8_t* address;
  std::vector<uint8_t> load_image;
};

// Copies that neither a sanitizer nor the compiler's memcpy sees: under AddressSanitizer the
// module's data holds the poisoned red zones around its globals, which must be copied as they are
// and stay poisoned. Whole 16-byte vectors, unaligned (a piece of a segment may begin anywhere),
// then the rest byte by byte; the volatile stores keep the compiler from making the loop a memcpy
// call, which the sanitizer would check.
__attribute__((no_sanitize("address"))) void CopyRaw(uint8_t* to, const uint8_t* from, size_t size) {
  typedef uint64_t __attribute__((vector_size(16), aligned(1))) Vector;
  constexpr size_t kVector = sizeof(Vector);
  size_t i = 0;
  for (; i + kVector <= size; i += kVector) {
    *reinterpret_cast<volatile Vector*>(to + i) = *reinterpret_cast<const Vector*>(from + i);
  }
  for (; i < size; ++i) static_cast<volatile uint8_t*>(to)[i] = from[i];
}

// Sections in writable segments that no code writes once the loader has relocated them: the
// coverage instrumentation's table of the code's addresses, which only the fuzzer reads. About
// two fifths of a fuzz build's writable bytes; every image shares them as it shares the code.
constexpr std::string_view kLoadOnlySections[] = {"__sancov_pcs"};

struct AddressRange {
  uintptr_t start, end;
};

// The runtime address ranges of the module file's kLoadOnlySections; none where the file has
// none of them.
std::vector<AddressRange> LoadOnlySections(const std::filesystem::path& path, uintptr_t base) {
  std::ifstream file(path, std::ios::binary);
  const auto read = [&](uint64_t offset, void* to, size_t size) {
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(to), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
  };
  ElfW(Ehdr) header;
  if (!read(0, &header, sizeof header) || header.e_shentsize != sizeof(ElfW(Shdr)) ||
      header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  if (!read(header.e_shoff, sections.data(), sections.size() * sizeof(ElfW(Shdr)))) return {};
  const ElfW(Shdr)& names_section = sections[header.e_shstrndx];
  std::vector<char> names(names_section.sh_size + 1, '\0');  // ends in a NUL whatever the file holds
  if (!read(names_section.sh_offset, names.data(), names_section.sh_size)) return {};
  std::vector<AddressRange> ranges;
  for (const ElfW(Shdr)& section : sections) {
    if (section.sh_name >= names_section.sh_size || (section.sh_flags & SHF_ALLOC) == 0) continue;
    const std::string_view name(names.data() + section.sh_name);
    if (std::ranges::find(kLoadOnlySections, name) == std::end(kLoadOnlySections)) continue;
    ranges.push_back({base + section.sh_addr, base + section.sh_addr + section.sh_size});
  }
  return ranges;
}

// The module's writable segments: each writable PT_LOAD less the part that becomes read-only
// after relocation (PT_GNU_RELRO, which the loader protects up to a page boundary) and less its
// load-only sections.
std::vector<Segment> WritableSegments(void* handle, const std::filesystem::path& path) {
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
  std::vector<AddressRange> writable;
  for (ElfW(Half) i = 0; i < search.count; ++i) {
    const ElfW(Phdr)& h = search.headers[i];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W) == 0) continue;
    const uintptr_t end = search.base + h.p_vaddr + h.p_memsz;
    const uintptr_t start = std::max<uintptr_t>(search.base + h.p_vaddr, relro_end);
    if (start < end) writable.push_back({start, end});
  }
  for (const AddressRange& skipped : LoadOnlySections(path, search.base)) {
    std::vector<AddressRange> rest;
    for (const AddressRange& range : writable) {
      if (range.start < skipped.start) rest.push_back({range.start, std::min(range.end, skipped.start)});
      if (skipped.end < range.end) rest.push_back({std::max(range.start, skipped.end), range.end});
    }
    writable = std::move(rest);
  }
  std::vector<Segment> segments;
  for (const AddressRange& range : writable) {
    Segment segment{reinterpret_cast<uint8_t*>(range.start), std::vector<uint8_t>(range.end - range.start)};
    CopyRaw(segment.load_image.data(), segment.address, segment.load_image.size());
    segments.push_back(std::move(segment));
  }
  return segments;
}

// The module mapped into the process, with the load image of its writable segments.
struct Module {
  std::filesystem::path path;
  void* handle;
  std::vector<Segment> segments;
};
std::optional<Module> gModule;

void Unmap(Module& module) {
  dlclose(module.handle);
  // A module that stays mapped after closing would hand its next load this load's data.
  if (dlopen(module.path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    std::fprintf(stderr, "lvdsdxe: the firmware image %s stayed resident after closing\n", module.path.c_str());
    std::abort();
  }
}

// The module of `path`, mapped on its first load; each later load writes every writable segment
// from the load image, so that the image starts as the loader left it.
void* LoadModule(const std::filesystem::path& path) {
  if (gModule && gModule->path != path) {
    Unmap(*gModule);
    gModule.reset();
  }
  if (gModule) {
    for (const Segment& s : gModule->segments) CopyRaw(s.address, s.load_image.data(), s.load_image.size());
    return gModule->handle;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(std::string("cannot load the firmware image: ") + dlerror());
  gModule = Module{path, handle, WritableSegments(handle, path)};
  return handle;
}

}  // namespace

const std::filesystem::path& FirmwareImage::DefaultPath() {
  // Programs that boot many times ask for every boot; neither the environment the program
  // started with nor its folder changes.
  static const std::filesystem::path path = [] {
    if (const char* named = std::getenv("LVDSDXE_IMAGE"); named != nullptr && *named != '\0') {
      return std::filesystem::path(named);
    }
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "liblvdsdxe_image.so";
  }();
  return path;
}

FirmwareImage::FirmwareImage(HostBus& bus, const std::filesystem::path& path) {
  if (gImageLoaded.exchange(true)) {
    throw std::logic_error("a firmware image is already loaded; close it before loading another");
  }
  try {
    handle_ = LoadModule(path);
  } catch (...) {
    gImageLoaded = false;
    throw;
  }
  Symbol<void(HostBus*)>("LvdsHostAttachBus")(&bus);
}

FirmwareImage::~FirmwareImage() { gImageLoaded = false; }

void* FirmwareImage::Lookup(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    throw std::runtime_error(std::string("the firmware image has no symbol ") + name);
  }
  return address;
}

}  // namespace lvdsdxe::sim
