/*
 * Turns a flash part's datasheet into text and JSON for display. PartJson builds the whole record
 * and takes its addressing text from PartAddressing, while EraseSizesText joins the erase sizes
 * into one line through SizeText. No state is kept between calls, so their order is free.
 */
#include "tools/parts/PartDescription.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "tools/common/Codecs.h"
#include "tools/common/FirmwareSections.h"

namespace lvdsdxe::tool {
namespace {

// Three address bytes are 24 bits, which reach 2^24 bytes.
constexpr uint32_t kThreeByteReach = 16 << 20;

const char* AddressingName(sim::EraseAddressing addressing) {
  switch (addressing) {
    case sim::EraseAddressing::kCurrentMode:
      return "current-mode";
    case sim::EraseAddressing::kFourByte:
      return "4-byte";
    case sim::EraseAddressing::kNone:
      return "none";
  }
  return "?";
}

}  // namespace

// Uses the largest unit that divides the size exactly, so nothing is rounded: 1536 bytes stay
// "1536 B".
std::string SizeText(uint64_t bytes) {
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes >= (1 << 10) && bytes % (1 << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} B", bytes);
}

std::string PartAddressing(const sim::FlashPartDatasheet& part) {
  // A part of exactly 16 MiB still counts as 3-byte. The capacity is one die's, so two 16 MiB dies
  // do too.
  if (part.capacity <= kThreeByteReach) return "3-byte";
  if (part.four_byte_read_program) return "4-byte opcodes";
  if (part.enter_4byte != 0) return "4-byte mode";
  return "3-byte, first 16 MiB only";
}

std::string EraseSizesText(const sim::FlashPartDatasheet& part) {
  // The set both sorts the sizes and drops duplicates, as when two opcodes erase 64 KiB.
  std::set<uint32_t> sizes;
  bool chip = false;
  for (const sim::EraseCommand& erase : part.erase) {
    if (erase.addressing == sim::EraseAddressing::kNone) {
      chip = true;
    } else {
      sizes.insert(erase.size);
    }
  }
  std::string text;
  for (uint32_t size : sizes) text += (text.empty() ? "" : ", ") + SizeText(size);
  if (chip) text += text.empty() ? "chip" : ", chip";
  return text.empty() ? "none" : text;
}

Json PartJson(const sim::FlashPartDatasheet& part) {
  Json erase = Json::array();
  for (const sim::EraseCommand& command : part.erase) {
    erase.push_back({{"opcode", HexText(command.opcode, 2)},
                     {"size", command.addressing == sim::EraseAddressing::kNone ? Json(nullptr) : Json(command.size)},
                     {"addressing", AddressingName(command.addressing)}});
  }
  // The capacity is widened to 64 bits before it is multiplied by the die count.
  return {{"name", part.name},
          {"jedec_id", part.jedec_id.empty() ? Json(nullptr) : Json(HexString(part.jedec_id))},
          {"capacity", uint64_t{part.capacity} * part.dies},  // every die
          {"dies", part.dies},
          {"page_size", part.page_size},
          {"erase", std::move(erase)},
          {"addressing", PartAddressing(part)}};
}

}  // namespace lvdsdxe::tool
