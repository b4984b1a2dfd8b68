#include "sim/uefi/SpiFlashDriver.h"

#include <algorithm>
#include <cstring>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::sim {
namespace {

using namespace spi_opcode;
constexpr uint64_t kThreeByteLimit = 1u << 24;

// Selects the die of an operation and gives the previous one back afterwards.
template <class Select>
class DieChoice {
 public:
  DieChoice(SpiNorPart& part, uint64_t offset, Select select)
      : part_(part), select_(select), before_(part.selected_die()) {
    const auto die = static_cast<uint8_t>(offset / part.datasheet().capacity);
    if (part.datasheet().dies > 1 && die != before_) select_(die);
  }
  ~DieChoice() {
    if (part_.datasheet().dies > 1 && part_.selected_die() != before_) select_(before_);
  }

 private:
  SpiNorPart& part_;
  Select select_;
  uint8_t before_;
};

}  // namespace

SpiFlashDriver::SpiFlashDriver(Machine& machine, SpiNorPart& part, const SpiDriverCosts& costs)
    : machine_(machine), part_(part), costs_(costs) {
  for (const EraseCommand& erase : part.datasheet().erase) {
    if (erase.addressing == EraseAddressing::kNone) continue;
    if (erase.addressing == EraseAddressing::kCurrentMode && (unit_size_ == 0 || erase.size < unit_size_)) {
      unit_size_ = erase.size;
      unit_opcode_ = erase.opcode;
    }
  }
  for (const EraseCommand& erase : part.datasheet().erase) {
    if (erase.addressing == EraseAddressing::kFourByte && erase.size == unit_size_) unit_opcode_4byte_ = erase.opcode;
  }
}

void SpiFlashDriver::Command(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> received) {
  machine_.Advance((1 + sent.size() + received.size()) * costs_.bus_ns_per_byte);
  part_.Transfer(opcode, sent, received, SpiPath::kFlashService);
}

uint8_t SpiFlashDriver::ReadStatus() {
  uint8_t status = 0;
  Command(kReadStatus, {}, {&status, 1});
  return status;
}

void SpiFlashDriver::SelectDie(uint8_t die) { Command(kDieSelect, {&die, 1}); }

std::optional<SpiFlashDriver::Addressing> SpiFlashDriver::AddressOf(uint64_t offset) const {
  const uint64_t in_die = offset % part_.datasheet().capacity;
  const bool four_byte_mode = part_.four_byte_mode();
  const bool beyond = in_die >= kThreeByteLimit && !four_byte_mode;
  if (beyond && !part_.datasheet().four_byte_read_program) return std::nullopt;
  Addressing a{{}, static_cast<uint8_t>(four_byte_mode || beyond ? 4 : 3), beyond};
  for (unsigned i = 0; i < a.length; ++i) a.field[i] = static_cast<uint8_t>(in_die >> (8 * (a.length - 1 - i)));
  return a;
}

bool SpiFlashDriver::WaitReady() {
  const uint64_t deadline = machine_.now_ns() + costs_.ready_timeout_ns;
  for (uint64_t interval = costs_.first_poll_ns;; interval = std::min(2 * interval, costs_.longest_poll_ns)) {
    const uint8_t status = ReadStatus();
    if ((status & kBusy) == 0) return true;
    if (part_.datasheet().write_error_report == WriteErrorReport::kStatusErrorBits && (status & kSpansionErrors) != 0) {
      Command(kClearStatus, {});  // the part holds busy with P_ERR/E_ERR until this
      return false;
    }
    if (machine_.now_ns() >= deadline) return false;
    machine_.Advance(interval);
  }
}

bool SpiFlashDriver::WriteEnable() {
  Command(kWriteEnable, {});
  return (ReadStatus() & kWriteEnableLatch) != 0;
}

EFI_STATUS SpiFlashDriver::Read(uint64_t offset, std::span<uint8_t> out) {
  DieChoice die(part_, offset, [this](uint8_t d) { SelectDie(d); });
  if (!WaitReady()) return EFI_DEVICE_ERROR;
  for (size_t done = 0; done < out.size();) {
    const auto address = AddressOf(offset + done);
    if (!address) return EFI_DEVICE_ERROR;
    const size_t count = std::min<size_t>(costs_.read_burst, out.size() - done);
    Command(address->four_byte_opcode ? kRead4 : kRead, address->bytes(), out.subspan(done, count));
    done += count;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SpiFlashDriver::EraseUnit(uint64_t offset) {
  const auto address = AddressOf(offset);
  const uint8_t opcode = address && address->four_byte_opcode ? unit_opcode_4byte_ : unit_opcode_;
  if (!address || opcode == 0 || !WriteEnable()) return EFI_DEVICE_ERROR;
  Command(opcode, address->bytes());
  return WaitReady() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS SpiFlashDriver::ProgramPage(uint64_t offset, std::span<const uint8_t> bytes) {
  const auto address = AddressOf(offset);
  if (!address || !WriteEnable()) return EFI_DEVICE_ERROR;
  program_.assign(address->bytes().begin(), address->bytes().end());
  program_.insert(program_.end(), bytes.begin(), bytes.end());
  Command(address->four_byte_opcode ? kProgram4 : kProgram, program_);
  return WaitReady() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS SpiFlashDriver::Write(uint64_t offset, std::span<const uint8_t> data) {
  if (unit_size_ == 0) return EFI_UNSUPPORTED;
  DieChoice die(part_, offset, [this](uint8_t d) { SelectDie(d); });
  const uint32_t page = std::max<uint32_t>(part_.datasheet().page_size, 1);
  const uint64_t end = offset + data.size();
  std::vector<uint8_t> old(unit_size_), want(unit_size_);
  for (uint64_t unit = offset / unit_size_ * unit_size_; unit < end; unit += unit_size_) {
    if (EFI_STATUS s = Read(unit, old); EFI_ERROR(s)) return s;
    want = old;
    const uint64_t first = std::max(unit, offset), last = std::min(unit + unit_size_, end);
    std::memcpy(want.data() + (first - unit), data.data() + (first - offset), last - first);
    if (want == old) continue;
    // A bit that must go from 0 back to 1 needs the erase; clearing bits only needs a program.
    bool erase = false;
    for (size_t i = 0; i < unit_size_ && !erase; ++i) erase = (old[i] & want[i]) != want[i];
    if (erase) {
      if (EFI_STATUS s = EraseUnit(unit); EFI_ERROR(s)) return s;
      std::memset(old.data(), 0xFF, old.size());
    }
    for (size_t at = 0; at < unit_size_; at += page) {
      if (std::memcmp(want.data() + at, old.data() + at, page) == 0) continue;
      if (EFI_STATUS s = ProgramPage(unit + at, {want.data() + at, page}); EFI_ERROR(s)) return s;
    }
    if (EFI_STATUS s = Read(unit, old); EFI_ERROR(s)) return s;
    if (old != want) return EFI_DEVICE_ERROR;  // the part did not take the write
  }
  return EFI_SUCCESS;
}

}  // namespace lvdsdxe::sim
