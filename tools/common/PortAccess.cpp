#include "tools/common/PortAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace lvdsdxe::tool {
namespace {

constexpr uint16_t kIndexPort = 0x72;
constexpr uint16_t kDataPort = 0x73;

[[noreturn]] void NotPermitted(const std::string& detail) {
  throw std::runtime_error("port access to 0x72-0x73 is not permitted (" + detail +
                           "); read-ports needs root on an x86 Linux machine");
}

// Through /dev/port, where each file offset is a port.
bool ReadThroughDevPort(std::array<uint8_t, kExtendedBankSize>& bank, std::string& why) {
  const int fd = open("/dev/port", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("/dev/port: ") + std::strerror(errno);
    return false;
  }
  for (size_t index = 0; index < bank.size(); ++index) {
    const uint8_t selector = static_cast<uint8_t>(index);
    if (pwrite(fd, &selector, 1, kIndexPort) != 1 || pread(fd, &bank[index], 1, kDataPort) != 1) {
      why = std::string("/dev/port: ") + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

std::array<uint8_t, kExtendedBankSize> ReadExtendedCmosPorts() {
  std::array<uint8_t, kExtendedBankSize> bank{};
#if defined(__x86_64__) || defined(__i386__)
  if (ioperm(kIndexPort, 2, 1) == 0) {
    for (size_t index = 0; index < bank.size(); ++index) {
      outb(static_cast<uint8_t>(index), kIndexPort);
      bank[index] = inb(kDataPort);
    }
    ioperm(kIndexPort, 2, 0);
    return bank;
  }
  const std::string ioperm_error = std::string("ioperm: ") + std::strerror(errno);
  std::string why;
  if (ReadThroughDevPort(bank, why)) return bank;
  NotPermitted(ioperm_error + ", " + why);
#else
  std::string why;
  if (ReadThroughDevPort(bank, why)) return bank;
  NotPermitted(why);
#endif
}

}  // namespace lvdsdxe::tool
