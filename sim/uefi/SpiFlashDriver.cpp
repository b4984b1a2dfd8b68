#include "sim/uefi/SpiFlashDriver.h"

#include <algorithm>
#include <functional>

#include "sim/Machine.h"
#include "sim/spi/SpiFlashPart.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe::sim {
namespace {

using namespace spi_opcode;
constexpr uint8_t kSpansionErrors = 0x60;  // Spansion status bits 6-5: program and erase error
constexpr uint64_t kThreeByteLimit = 1u << 24;

// Selects the die of an operation and gives the previous one back afterwards.
class DieChoice {
 public:
  DieChoice(SpiFlashPart& part, uint64_t offset, const std::function<void(uint8_t)>& select)
      : part_(part), select_(select), before_(part.selected_die()) {
    const auto die = static_cast<uint8_t>(offset / part.datasheet().capacity);
    if (part.datasheet().dies > 1 && die != before_) select_(die);
  }
  ~DieChoice() {
    if (part_.datasheet().dies > 1 && part_.selected_die() != before_) select_(before_);
  }

 private:
  SpiFlashPart& part_;
  std::function<void(uint8_t)> select_;
  uint8_t before_;
};

}  // namespace

SpiFlashDriver::SpiFlashDriver(Machine& machine, SpiFlashPart& part, const SpiDriverCosts& costs)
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

std::vector<uint8_t> SpiFlashDriver::Command(uint8_t opcode, std::span<const uint8_t> sent, size_t receive) {
  machine_.Advance((1 + sent.size() + receive) * costs_.bus_ns_per_byte);
  return part_.Transfer(opcode, sent, receive, SpiPath::kFlashService);
}

std::optional<SpiFlashDriver::Addressing> SpiFlashDriver::AddressOf(uint64_t offset) const {
  const uint64_t in_die = offset % part_.datasheet().capacity;
  const bool four_byte_mode = part_.four_byte_mode();
  const bool beyond = in_die >= kThreeByteLimit && !four_byte_mode;
  if (beyond && !part_.datasheet().four_byte_read_program) return std::nullopt;
  Addressing a{{}, beyond};
  for (int i = (four_byte_mode || beyond) ? 3 : 2; i >= 0; --i) a.bytes.push_back(static_cast<uint8_t>(in_die >> (8 * i)));
  return a;
}

bool SpiFlashDriver::WaitReady() {
  const uint64_t deadline = machine_.now_ns() + costs_.ready_timeout_ns;
  for (uint64_t interval = costs_.first_poll_ns;; interval = std::min(2 * interval, costs_.longest_poll_ns)) {
    const uint8_t status = Command(kReadStatus, {}, 1)[0];
    if ((status & kBusy) == 0) return true;
    if (part_.datasheet().write_error_report == WriteErrorReport::kStatusErrorBits && (status & kSpansionErrors) != 0) {
      Command(kClearStatus, {}, 0);  // the part holds busy with P_ERR/E_ERR until this
      return false;
    }
    if (machine_.now_ns() >= deadline) return false;
    machine_.Advance(interval);
  }
}

bool SpiFlashDriver::WriteEnable() {
  Command(kWriteEnable, {}, 0);
  return (Command(kReadStatus, {}, 1)[0] & kWriteEnableLatch) != 0;
}

EFI_STATUS SpiFlashDriver::Read(uint64_t offset, std::span<uint8_t> out) {
  DieChoice die(part_, offset, [&](uint8_t d) { Command(kDieSelect, std::vector<uint8_t>{d}, 0); });
  if (!WaitReady()) return EFI_DEVICE_ERROR;
  for (size_t done = 0; done < out.size();) {
    const auto address = AddressOf(offset + done);
    if (!address) return EFI_DEVICE_ERROR;
    const size_t count = std::min<size_t>(costs_.read_burst, out.size() - done);
    const auto bytes = Command(address->four_byte_opcode ? kRead4 : kRead, address->bytes, count);
    std::ranges::copy(bytes, out.begin() + done);
    done += count;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SpiFlashDriver::EraseUnit(uint64_t offset) {
  const auto address = AddressOf(offset);
  const uint8_t opcode = address && address->four_byte_opcode ? unit_opcode_4byte_ : unit_opcode_;
  if (!address || opcode == 0 || !WriteEnable()) return EFI_DEVICE_ERROR;
  Command(opcode, address->bytes, 0);
  return WaitReady() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS SpiFlashDriver::ProgramPage(uint64_t offset, std::span<const uint8_t> bytes) {
  const auto address = AddressOf(offset);
  if (!address || !WriteEnable()) return EFI_DEVICE_ERROR;
  std::vector<uint8_t> sent = address->bytes;
  sent.insert(sent.end(), bytes.begin(), bytes.end());
  Command(address->four_byte_opcode ? kProgram4 : kProgram, sent, 0);
  return WaitReady() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS SpiFlashDriver::Write(uint64_t offset, std::span<const uint8_t> data) {
  if (unit_size_ == 0) return EFI_UNSUPPORTED;
  DieChoice die(part_, offset, [&](uint8_t d) { Command(kDieSelect, std::vector<uint8_t>{d}, 0); });
  const uint32_t page = std::max<uint32_t>(part_.datasheet().page_size, 1);
  const uint64_t end = offset + data.size();
  std::vector<uint8_t> old(unit_size_), want(unit_size_);
  for (uint64_t unit = offset / unit_size_ * unit_size_; unit < end; unit += unit_size_) {
    if (EFI_STATUS s = Read(unit, old); EFI_ERROR(s)) return s;
    want = old;
    const uint64_t first = std::max(unit, offset), last = std::min(unit + unit_size_, end);
    std::copy(data.begin() + (first - offset), data.begin() + (last - offset), want.begin() + (first - unit));
    if (want == old) continue;
    // A bit that must go from 0 back to 1 needs the erase; clearing bits only needs a program.
    bool erase = false;
    for (size_t i = 0; i < unit_size_ && !erase; ++i) erase = (old[i] & want[i]) != want[i];
    if (erase) {
      if (EFI_STATUS s = EraseUnit(unit); EFI_ERROR(s)) return s;
      std::ranges::fill(old, 0xFF);
    }
    for (size_t at = 0; at < unit_size_; at += page) {
      const std::span<const uint8_t> bytes(want.data() + at, page);
      if (std::ranges::equal(bytes, std::span<const uint8_t>(old.data() + at, page))) continue;
      if (EFI_STATUS s = ProgramPage(unit + at, bytes); EFI_ERROR(s)) return s;
    }
    if (EFI_STATUS s = Read(unit, old); EFI_ERROR(s)) return s;
    if (old != want) return EFI_DEVICE_ERROR;  // the part did not take the write
  }
  return EFI_SUCCESS;
}

}  // namespace lvdsdxe::sim
