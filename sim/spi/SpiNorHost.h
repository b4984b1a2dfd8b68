// The SPI NOR host layer: what a host driver must know of a part from its datasheet row, for
// every host-side user that drives a part itself (the platform's flash service, the tool's
// flash programmer). It sends each command to the part with its user's path and bus cost, and
// owns the addressing (3 or 4 bytes, 4-byte opcodes, 4-byte mode entry and exit, the extended
// address register, die select), write enable and its check, the ready wait (polled as the
// user's wait policy says), clearing the error states of Spansion and Micron parts after a
// failed write, global unlock, and the protection check. Its users are policies over it: what
// to read, which units to erase, which pages to program.
//
// Offsets are of the whole part, dies one after the other. A session starts from the
// addressing state its user knows and gives it back when it ends (Finish, or destruction).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/spi/SpiCommandLog.h"
#include "sim/spi/SpiNorAddressing.h"
#include "sim/spi/SpiNorErase.h"
#include "sim/spi/SpiNorProtection.h"

namespace lvdsdxe::sim {

class Machine;
class SpiNorPart;

// Who sends the commands, and what each costs on the bus: virtual time advances by
// `command_ns` + `byte_ns` per byte (opcode, address, data and the bytes clocked back) before
// the part takes the command, as the part acts once chip select rises.
struct SpiNorBus {
  SpiPath path = SpiPath::kController;
  uint64_t command_ns = 0;
  uint64_t byte_ns = 240;
  uint32_t read_burst = 4096;  // the most bytes one read command clocks back
};

// The polling policy of the ready wait: how long virtual time advances before the first status
// read and between two reads, and when the wait gives up.
class SpiNorReadyWait {
 public:
  virtual ~SpiNorReadyWait() = default;
  // A wait for a write of these datasheet times (0 for a wait before a read): the time to let
  // pass before the first status read.
  virtual uint64_t Begin(uint64_t typical_ns, uint64_t max_ns) = 0;
  // The part still reads busy: the time to let pass before the next read, or nullopt to give up.
  virtual std::optional<uint64_t> Next() = 0;
};

enum class SpiNorError : uint8_t {
  kNone,
  kUnreachable,         // no way to address the offset: the part has no 4-byte opcode, mode or register
  kWriteEnableRefused,  // the write-enable latch reads 0 after write enable
  kBusy,                // the wait gave up while the part still read busy
  kWriteError,          // the part reported the write failed (Spansion P_ERR/E_ERR, Micron flag status)
  kProtected,           // the protection registers cover the range
};

struct SpiNorOutcome {
  SpiNorError error = SpiNorError::kNone;
  uint8_t status = 0;  // the last status (or flag status) read, for a report
  uint64_t bytes_read = 0;  // of a read: the bytes its commands read before it ended
  bool ok() const { return error == SpiNorError::kNone; }
};

class SpiNorHost {
 public:
  SpiNorHost(SpiNorPart& part, Machine& machine, const SpiNorBus& bus, SpiNorReadyWait& wait,
             SpiNorAddressState start = {});
  ~SpiNorHost();
  SpiNorHost(const SpiNorHost&) = delete;
  SpiNorHost& operator=(const SpiNorHost&) = delete;

  const FlashPartDatasheet& datasheet() const;
  uint64_t capacity() const;  // every die
  uint32_t die_capacity() const;
  uint32_t page_size() const;
  const SpiNorEraseChoice& erases() const { return erases_; }

  // Status register 1.
  uint8_t ReadStatus();
  // Waits until the part reads ready; the write's datasheet times feed the wait policy.
  SpiNorOutcome WaitReady(uint64_t typical_ns = 0, uint64_t max_ns = 0);
  // Reads out.size() bytes from `offset` in commands of at most the bus's burst, none across a
  // die or a 16 MiB line; `storage`, when given, holds `out` and keeps the bytes as read (the
  // log keeps views of them). Its outcome's `bytes_read` is how far it read.
  SpiNorOutcome Read(uint64_t offset, std::span<uint8_t> out, const SpiFixedStorage& storage = {});
  // Programs `data` (inside one page) at `offset`: write enable and its check, the program,
  // the wait, and the part's error report.
  SpiNorOutcome Program(uint64_t offset, std::span<const uint8_t> data);
  // The same for one erase of `erase` at `offset`, aligned to its size.
  SpiNorOutcome Erase(const SpiNorEraseSize& erase, uint64_t offset);
  // Global unlock, on a part that powers up locked (SST 26VF); once a session. The protection is
  // read anew afterwards.
  void Unlock();
  // SST 26VF: the block protection register (0x72), highest byte first, and its write (0x42,
  // after write enable and its check); the protection is read anew afterwards.
  std::vector<uint8_t> ReadBlockProtection();
  SpiNorOutcome WriteBlockProtection(std::span<const uint8_t> bpr);
  // The protection registers of the die that holds `offset`, decoded; read once a session.
  const SpiNorProtection& Protection(uint64_t offset);
  // kProtected (with the protection in `protection`) when any byte of the range is protected.
  SpiNorOutcome CheckWritable(uint64_t offset, uint64_t length, SpiNorProtection* protection = nullptr);
  // kProtected (the read-locked run found in `protection`'s range) when a block of the range is
  // read-locked (SST 26VF), whose reads do not give its data; other parts: no command, no refusal.
  SpiNorOutcome CheckReadable(uint64_t offset, uint64_t length, SpiNorProtection* protection = nullptr);
  // Status register 1, and the second register where the part has a read for it.
  SpiNorStatusWord ReadStatusWord();
  // Writes the status register(s) with 0x01, as many bytes as the part's status write takes
  // (register 1 only when `status` has no second register), after write enable (or SST's 0x50),
  // then waits for it; the protection read afterwards is read anew.
  SpiNorOutcome WriteStatus(const SpiNorStatusWord& status);
  // Atmel per-sector protection of the sector at `offset` (0x3C), and its protect or unprotect
  // (0x36, 0x39, after write enable).
  bool SectorProtected(uint64_t offset);
  void SetSectorProtection(uint64_t offset, bool protect);
  // Gives the part back in the addressing state the session started from.
  void Finish();

 private:
  struct Address {
    uint8_t opcode;  // the command's, as the address takes it
    uint8_t bytes[4];
    uint8_t length;
    // The `length` (3 or 4) low bytes of `value`, most significant first.
    static Address Of(uint8_t opcode, uint32_t value, uint8_t length);
  };
  void Command(uint8_t opcode, std::span<const uint8_t> sent, std::span<uint8_t> received = {},
               const SpiFixedStorage& received_storage = {});
  void Addressed(uint8_t opcode, const Address& address, std::span<const uint8_t> data = {},
                 std::span<uint8_t> received = {}, const SpiFixedStorage& received_storage = {});
  void SendWriteEnable();
  bool WriteEnable();  // write enable, then a status read that shows the latch set
  void SelectDie(uint8_t die);
  void SetFourByteMode(bool on);
  void SetExtendedAddress(uint8_t segment);
  // How a command reaches `offset`: selects its die, and switches the mode or the register
  // when only that reaches it. `opcode` takes the current mode's address, `opcode4` four bytes
  // (0: the command has none).
  std::optional<Address> Reach(uint64_t offset, uint8_t opcode, uint8_t opcode4);
  SpiNorOutcome EndWrite(uint64_t typical_ns, uint64_t max_ns);
  // The 3-byte address of `offset` in its die, which it selects.
  Address SectorAddress(uint64_t offset);

  SpiNorPart& part_;
  Machine& machine_;
  const SpiNorBus& bus_;
  SpiNorReadyWait& wait_;
  const SpiNorEraseChoice erases_;
  const SpiNorAddressState start_;
  SpiNorAddressState state_;
  bool unlocked_ = false;
  uint8_t part_status_ = 0;  // the last status read
  std::vector<std::optional<SpiNorProtection>> protection_;  // per die, once read
  std::vector<uint8_t> line_;  // a command's address and data, reused
};

}  // namespace lvdsdxe::sim
