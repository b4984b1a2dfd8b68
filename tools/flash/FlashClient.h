// A flash client of the loaded image: after the library's start-up it uses the operations table
// that identification published in gFlashPart, the way another driver would.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "sim/Board.h"
#include "tools/common/Progress.h"

namespace lvdsdxe::tool {


struct ReadOutcome {
  std::vector<uint8_t> data;
  uint64_t unread;  // bytes a PartRead call left in its size word (it should leave 0)
};

struct EraseOutcome {
  EFI_STATUS status;
  uint64_t erased;  // bytes handled before the status (all of them on success)
};

struct ProgramOutcome {
  bool ok;
  uint64_t programmed;  // bytes the size word went down by
  uint32_t calls;       // PartProgram calls, one piece each
};

class FlashClient {
 public:
  // Loads a fresh image onto the board and runs the library start-up. Throws InputError when
  // no part was identified (gFlashPart is NULL).
  explicit FlashClient(sim::Board& board);

  const FlashPart& part() const { return *part_; }
  uint64_t capacity() const;

  // Operations with Translate as given: TRUE for a processor address in the mapped flash.
  ReadOutcome Read(uint64_t address, uint32_t length, bool translate, const Progress& progress);
  // The same, piece by piece (at most 1 MiB each) into `take` instead of one buffer, so a whole
  // part is never held; it stops before the first piece that PartRead leaves unread bytes of.
  uint64_t ReadPieces(uint64_t address, uint32_t length, bool translate, const Progress& progress,
                      const std::function<void(std::span<const uint8_t>)>& take);
  EraseOutcome Erase(uint64_t address, uint32_t length, bool translate, const Progress& progress);
  ProgramOutcome Program(uint64_t address, std::span<const uint8_t> data, bool translate, const Progress& progress);

 private:
  sim::Board& board_;
  const FlashPart* part_ = nullptr;
};

}  // namespace lvdsdxe::tool
