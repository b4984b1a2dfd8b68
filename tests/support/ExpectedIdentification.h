// What identification must make of an answer, written down once from the part tables as data:
// the oracle of the identification tests, the identification fuzz target and the exhaustive
// sweep. It is kept apart from the firmware's own tables on purpose, so that a slip in either
// shows as a difference.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/FirmwareImage.h"

namespace lvdsdxe::test {

enum class Reader : uint8_t { kSst25Vf, kJedec, kSst25Lf };

struct ExpectedPart {
  Reader reader;
  std::string name;
  uint32_t capacity;
  uint32_t jedec_id;  // the identification as read
  // The identified command set's members that rows change, and its page size.
  uint8_t sector_erase = 0x20;
  uint8_t block_erase = 0xD8;
  uint8_t enable_write_status;
  uint32_t sector_size = 4096;
  uint32_t page_size;
  bool long_id_read = false;  // the identification read again with six bytes
};

// A part that answers 0x9F with answer9f (three bytes, first in bits 0-7) and 0x90 with
// answer90, on a controller that answers; nullopt when no identifier recognises it. long9f is
// the part's whole 0x9F answer, which it repeats for as long as it is clocked; empty: the three
// bytes of answer9f.
std::optional<ExpectedPart> ExpectedIdentification(uint32_t answer9f, uint32_t answer90,
                                                   std::span<const uint8_t> long9f = {});

// Parts that reach every row of the tables: each id word with every capacity code its rule
// lists and one that no rule lists, and the answers beyond three bytes that rows look at, as
// the part's answers to 0x9F (three bytes or more) and to 0x90
// (manufacturer, device); a part read with 0x90 does not know 0x9F, and the others not 0x90.
struct PartAnswers {
  std::vector<uint8_t> jedec_id;
  std::vector<uint8_t> id90;
};
std::vector<PartAnswers> PartsForEveryRow();

// What an image's identification left differs from the expectation in, or "" when nothing:
// recognition, the name (also: at most 47 characters), a power-of-two capacity, the
// identification and id word, and the command set's changed members and sizes.
std::string IdentificationMismatch(const sim::FirmwareImage& image, const std::optional<ExpectedPart>& expected);

}  // namespace lvdsdxe::test
