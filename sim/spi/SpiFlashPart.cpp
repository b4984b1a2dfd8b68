/*
 * Simulates one SPI NOR flash part at command level: a command goes in with its opcode and sent
 * bytes, and the bytes the part would drive come back. Transfer first settles a write whose time
 * has run out, hands the command to WriteStatus or Execute, then counts it and reports it to the
 * sink. Program, Erase and WriteStatus change the stored data at once and then call StartWrite,
 * which keeps the part busy until a deadline on the machine's clock. The write-enable latch, the
 * global lock and the protection bits in status_ decide whether a program or erase takes effect.
 */
#include "sim/spi/SpiFlashPart.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "sim/Machine.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kEnableWriteStatus = 0x50;
constexpr uint8_t kReadJedecId = 0x9F;
constexpr uint8_t kReadManufacturerId = 0x90;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kRead4 = 0x13;
constexpr uint8_t kProgram = 0x02;
constexpr uint8_t kProgram4 = 0x12;
constexpr uint32_t kMaxCapacity = 256 << 20;

// Both sizes must be powers of two because addresses are wrapped and aligned with masks such as
// capacity - 1. Zero fails the single-bit test too. The argument is returned so that the check
// runs inside the constructor's initializer list, before the array is allocated.
const FlashPartDatasheet& Validated(const FlashPartDatasheet& datasheet) {
  if (!std::has_single_bit(datasheet.capacity) || datasheet.capacity < 4096 ||
      datasheet.capacity > kMaxCapacity) {
    throw std::invalid_argument("flash part \"" + datasheet.name +
                                "\": capacity must be a power of two from 4 KiB to 256 MiB");
  }
  if (!std::has_single_bit(datasheet.page_size) || datasheet.page_size > datasheet.capacity) {
    throw std::invalid_argument("flash part \"" + datasheet.name +
                                "\": page size must be a power of two within the part");
  }
  return datasheet;
}

}  // namespace

// storage_ is sized from datasheet_, so the class must declare datasheet_ before it.
SpiFlashPart::SpiFlashPart(FlashPartDatasheet datasheet, const Machine& clock, FlashPartFaults faults,
                           FlashPartPowerUp power_up)
    : datasheet_(std::move(datasheet)),
      clock_(clock),
      faults_(std::move(faults)),
      storage_(Validated(datasheet_).capacity) {
  PowerCycle(power_up);
  ApplyStuckBits();
}

// An empty table makes Execute leave that ID opcode unanswered, and the host then reads 0xFF.
void SpiFlashPart::SetIdentification(std::vector<uint8_t> jedec_id, std::vector<uint8_t> id90) {
  datasheet_.jedec_id = std::move(jedec_id);
  datasheet_.id90 = std::move(id90);
}

// Stuck bits are written into the array itself, so dropping a fault does not bring back the data
// it overwrote.
void SpiFlashPart::SetFaults(FlashPartFaults faults) {
  faults_ = std::move(faults);
  ApplyStuckBits();
}

// Resets the volatile state only; the array keeps its contents. A write in progress is forgotten,
// although its data is already stored.
void SpiFlashPart::PowerCycle(FlashPartPowerUp power_up) {
  // Busy and write enable are never kept in status_; status() adds them from the live state.
  status_ = power_up.status.value_or(datasheet_.power_up_status) & ~(kStatusBusy | kStatusWriteEnable);
  four_byte_mode_ = power_up.four_byte_mode;
  locked_ = datasheet_.global_unlock != 0;
  write_enable_ = false;
  write_status_armed_ = false;
  write_pending_ = false;
  busy_until_ns_ = 0;
}

bool SpiFlashPart::busy() const {
  // With never_ready set, a started write stays pending whatever the clock says, until a power
  // cycle or a change of faults.
  return write_pending_ && (faults_.never_ready || clock_.now_ns() < busy_until_ns_);
}

// Being const, this cannot call Settle, so it works out the same result: once a pending write has
// run its time, the latch already reads as clear.
uint8_t SpiFlashPart::status() const {
  const bool write_enable = write_enable_ && (!write_pending_ || busy());
  return status_ | (busy() ? kStatusBusy : 0) | (write_enable ? kStatusWriteEnable : 0);
}

// A finished write clears the write-enable latch, as every datasheet has it.
void SpiFlashPart::Settle() {
  if (write_pending_ && !busy()) {
    write_pending_ = false;
    write_enable_ = false;
  }
}

void SpiFlashPart::StartWrite(uint64_t duration_ns) {
  write_pending_ = true;
  busy_until_ns_ = clock_.now_ns() + duration_ns;
  // Settling here lets a write of zero duration finish at once instead of leaving the latch set
  // until the next command.
  Settle();
}

std::vector<uint8_t> SpiFlashPart::Transfer(uint8_t opcode, std::span<const uint8_t> sent,
                                            size_t receive_count, SpiPath path) {
  std::vector<uint8_t> received(receive_count, 0xFF);
  Settle();
  // Arming lasts for exactly one command: the flag is taken and cleared here even if the command
  // turns out to be something else or is ignored.
  const bool write_status_armed = write_status_armed_;
  write_status_armed_ = false;
  if (std::ranges::find(faults_.ignored_opcodes, opcode) == faults_.ignored_opcodes.end()) {
    // The part drives its answer from the first byte after the opcode; the controller keeps
    // only the bytes clocked after the sent ones.
    std::vector<uint8_t> out(sent.size() + receive_count, 0xFF);
    // A status write to a busy part goes to Execute instead, which drops it.
    if (opcode == kWriteStatus && !busy()) {
      if (write_status_armed || write_enable_) WriteStatus(sent);
    } else {
      Execute(opcode, sent, out);
    }
    // With 3 bytes sent and 2 to receive, out holds 5 bytes and the host gets the last two.
    std::copy(out.begin() + static_cast<ptrdiff_t>(sent.size()), out.end(), received.begin());
  }
  // Ignored and refused commands are counted and reported as well, with the bytes the host
  // received.
  const SpiCommandView command{clock_.now_ns(), path, opcode, sent, received};
  counts_.Add(command);
  if (sink_ != nullptr) sink_->Take(command);
  return received;
}

// The fixed opcodes are tested before those from the datasheet, so a datasheet opcode equal to an
// accepted fixed one is not reached. A command that matches nothing leaves out at 0xFF.
void SpiFlashPart::Execute(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> out) {
  const bool mode_read = datasheet_.mode_register.opcode != 0 && opcode == datasheet_.mode_register.opcode;
  if (opcode == kReadStatus || mode_read) {
    // Status reads repeat the register for as long as the controller clocks; they are the
    // only commands a busy part takes.
    const uint8_t value = opcode == kReadStatus ? status()
                          : four_byte_mode_     ? datasheet_.mode_register.bit
                                                : 0;
    std::ranges::fill(out, value);
    return;
  }
  if (busy()) return;

  if (opcode == kReadJedecId && !datasheet_.jedec_id.empty()) {
    for (size_t k = 0; k < out.size(); ++k) out[k] = datasheet_.jedec_id[k % datasheet_.jedec_id.size()];
  } else if (opcode == kReadManufacturerId && !datasheet_.id90.empty()) {
    // The table starts right after the opcode, so a host that sends three bytes first receives
    // entry 3 onwards, modulo the table's size.
    for (size_t k = 0; k < out.size(); ++k) out[k] = datasheet_.id90[k % datasheet_.id90.size()];
  } else if (opcode == kWriteEnable) {
    write_enable_ = true;
  } else if (opcode == kWriteDisable) {
    write_enable_ = false;
  } else if (opcode == kEnableWriteStatus && datasheet_.enable_write_status) {
    write_status_armed_ = true;
  } else if (opcode == kRead) {
    Read(sent, AddressBytes(), out);
  } else if (opcode == kRead4 && datasheet_.four_byte_read_program) {
    Read(sent, 4, out);
  } else if (opcode == kProgram) {
    Program(sent, AddressBytes());
  } else if (opcode == kProgram4 && datasheet_.four_byte_read_program) {
    Program(sent, 4);
  } else if (datasheet_.enter_4byte != 0 && opcode == datasheet_.enter_4byte) {
    if (!datasheet_.mode_switch_needs_write_enable || write_enable_) four_byte_mode_ = true;
  } else if (datasheet_.exit_4byte != 0 && opcode == datasheet_.exit_4byte) {
    if (!datasheet_.mode_switch_needs_write_enable || write_enable_) four_byte_mode_ = false;
  } else if (datasheet_.global_unlock != 0 && opcode == datasheet_.global_unlock) {
    // Without the latch the unlock is ignored; with it, the unlock takes no time and uses up the
    // latch.
    if (write_enable_) {
      locked_ = false;
      write_enable_ = false;
    }
  } else if (auto erase = std::ranges::find(datasheet_.erase, opcode, &EraseCommand::opcode);
             erase != datasheet_.erase.end()) {
    Erase(*erase, sent);
  }
}

// Address bytes, most significant first. With 3 bytes a part above 16 MiB reaches its first
// 16 MiB; address bits above the part's size are ignored, as the part has no such lines.
bool SpiFlashPart::TakeAddress(std::span<const uint8_t> sent, unsigned bytes,
                               uint32_t& address) const {
  if (sent.size() < bytes) return false;
  address = 0;
  for (unsigned i = 0; i < bytes; ++i) address = (address << 8) | sent[i];
  // The mask relies on a power-of-two capacity: on an 8 MiB part, address 0x900000 becomes
  // 0x100000.
  address &= datasheet_.capacity - 1;
  return true;
}

void SpiFlashPart::Read(std::span<const uint8_t> sent, unsigned address_bytes,
                        std::span<uint8_t> out) const {
  uint32_t address = 0;
  if (!TakeAddress(sent, address_bytes, address)) return;
  const auto memory = storage_.bytes();
  // Reads run on through the whole array and wrap to 0 after its end.
  for (size_t k = address_bytes; k < out.size(); ++k) {
    out[k] = memory[(address + (k - address_bytes)) & (datasheet_.capacity - 1)];
  }
}

void SpiFlashPart::Program(std::span<const uint8_t> sent, unsigned address_bytes) {
  uint32_t address = 0;
  // A command without an address or data is dropped with the latch still set, whereas a protected
  // page clears it below. Neither makes the part busy.
  if (!write_enable_ || !TakeAddress(sent, address_bytes, address)) return;
  auto data = sent.subspan(address_bytes);
  if (data.empty()) return;
  const uint32_t page = datasheet_.page_size;
  const uint32_t page_base = address & ~(page - 1);
  if (locked_ || RangeProtected(page_base, page)) {
    write_enable_ = false;
    return;
  }
  // Data past the page end wraps to the page start; of more than a page, the last page counts.
  // A byte-program part takes only the first byte.
  size_t first = 0;
  if (page == 1) {
    data = data.first(1);
  } else if (data.size() > page) {
    first = data.size() - page;
  }
  auto memory = storage_.bytes();
  for (size_t i = first; i < data.size(); ++i) {
    // Programming can only turn 1 bits into 0, hence the AND. With 256-byte pages, four bytes sent
    // to 0x1FE land at 0x1FE, 0x1FF, 0x100 and 0x101. Of 300 bytes, i starts at 44, which keeps
    // each byte at the place it would have wrapped to.
    memory[page_base + ((address - page_base + i) & (page - 1))] &= data[i];
  }
  ApplyStuckBits();
  StartWrite(datasheet_.program_ns);
}

void SpiFlashPart::Erase(const EraseCommand& command, std::span<const uint8_t> sent) {
  if (!write_enable_) return;
  uint32_t first = 0;
  uint32_t length = datasheet_.capacity;
  if (command.addressing != EraseAddressing::kNone) {
    const unsigned bytes = command.addressing == EraseAddressing::kFourByte ? 4 : AddressBytes();
    if (!TakeAddress(sent, bytes, first)) return;
    length = std::min(command.size, datasheet_.capacity);
    // Any address inside the block selects it: 0x12345 with a 4 KiB erase becomes 0x12000. This
    // needs a power-of-two length.
    first &= ~(length - 1);
  }
  if (locked_ || RangeProtected(first, length)) {
    write_enable_ = false;
    return;
  }
  std::fill_n(storage_.bytes().begin() + first, length, 0xFF);
  ApplyStuckBits();
  StartWrite(command.time_ns);
}

void SpiFlashPart::WriteStatus(std::span<const uint8_t> sent) {
  if (sent.empty()) return;
  // Bits outside status_writable keep their old value. The new protection applies at once, before
  // the busy time ends.
  status_ = (status_ & ~datasheet_.status_writable) | (sent[0] & datasheet_.status_writable);
  status_ &= ~(kStatusBusy | kStatusWriteEnable);
  StartWrite(datasheet_.status_write_ns);
}

// The protected area is one run at the top or the bottom of the part, so a range overlaps it
// exactly when one of its ends lies in it.
bool SpiFlashPart::RangeProtected(uint32_t first, uint32_t length) const {
  return IsProtected(first) || IsProtected(first + length - 1);
}

bool SpiFlashPart::IsProtected(uint32_t offset) const {
  if (locked_) return true;
  uint32_t value = 0;
  unsigned shift = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (datasheet_.protect.bits & (1u << bit)) {
      // Packs the protection bits, which need not be adjacent, into one number: bits 0x1C with
      // status 0x0C give 3.
      value |= ((status_ >> bit) & 1u) << shift++;
    }
  }
  if (value == 0) return false;
  const uint64_t capacity = datasheet_.capacity;
  // Each step doubles the area: with a 64 KiB unit, value 3 protects 256 KiB. A unit of 0 protects
  // the whole part for any nonzero value, and so does a value above 32, which also keeps the shift
  // below 32.
  const uint64_t size = datasheet_.protect.unit == 0 || value > 32
                            ? capacity
                            : std::min<uint64_t>(capacity, uint64_t{datasheet_.protect.unit} << (value - 1));
  const bool bottom = datasheet_.protect.bottom_bit != 0 && (status_ & datasheet_.protect.bottom_bit) != 0;
  return bottom ? offset < size : offset >= capacity - size;
}

// Must run after each change to the array, or a program or erase would overwrite the stuck bits.
void SpiFlashPart::ApplyStuckBits() {
  auto memory = storage_.bytes();
  for (const StuckBits& stuck : faults_.stuck_bits) {
    if (stuck.offset >= memory.size()) continue;
    uint8_t& byte = memory[stuck.offset];
    // Only masked bits are forced: 0xFF with mask 0x0F and value 0x05 becomes 0xF5.
    byte = static_cast<uint8_t>((byte & ~stuck.mask) | (stuck.value & stuck.mask));
  }
}

}  // namespace lvdsdxe::sim
