#include "tools/common/FirmwareSections.h"

#include <fmt/format.h>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "tools/common/Codecs.h"

namespace lvdsdxe::tool {
namespace {

struct CommandSetMember {
  const char* name;
  const SpiOpcodeEntry SpiCommandSet::*entry;
};

constexpr CommandSetMember kCommandSetMembers[] = {
    {"Program", &SpiCommandSet::Program},
    {"ReadData", &SpiCommandSet::ReadData},
    {"SectorErase", &SpiCommandSet::SectorErase},
    {"BlockErase", &SpiCommandSet::BlockErase},
    {"ReadStatus", &SpiCommandSet::ReadStatus},
    {"ReadId", &SpiCommandSet::ReadId},
    {"WriteStatus", &SpiCommandSet::WriteStatus},
    {"EnableWriteStatus", &SpiCommandSet::EnableWriteStatus},
    {"WriteEnable", &SpiCommandSet::WriteEnable},
};

std::string JedecText(uint32_t id) { return fmt::format("{:02X}{:02X}{:02X}", id & 0xFF, id >> 8 & 0xFF, id >> 16 & 0xFF); }

}  // namespace

std::string HexString(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) text += fmt::format("{:02X}", b);
  return text;
}

double Microseconds(uint64_t ns) { return static_cast<double>(ns) / 1000.0; }

ReportSection FlashPartSection(sim::Board& board) {
  // The descriptor's command set is packed: its members are copied out, never bound by reference.
  const FlashPartDescriptor& descriptor = *IMAGE_SYMBOL(board.image(), gFlashPartDescriptor);
  const FlashPart* part = *IMAGE_SYMBOL(board.image(), gFlashPart);
  const uint32_t capacity = descriptor.Capacity;
  const uint32_t jedec_id = descriptor.JedecId;
  const uint32_t set_page_size = descriptor.CommandSet.PageSize;
  const uint32_t set_sector_size = descriptor.CommandSet.SectorSize;
  const unsigned mode = board.spi().part().four_byte_mode() ? 4 : 3;

  Json command_set = Json::object();
  std::string opcodes;
  for (const auto& member : kCommandSetMembers) {
    const uint8_t opcode = (descriptor.CommandSet.*member.entry).Opcode;
    command_set[member.name] = HexText(opcode, 2);
    opcodes += fmt::format(" {} {:02X}", member.name, opcode);
  }
  command_set["PageSize"] = set_page_size;
  command_set["SectorSize"] = set_sector_size;

  Json value = {{"name", part != nullptr && part->Name != nullptr ? Json(part->Name) : Json(nullptr)},
                {"jedec_id", JedecText(jedec_id)},
                {"capacity", capacity},
                {"page_size", part != nullptr ? part->PageSize : descriptor.Part.PageSize},
                {"sector_size", part != nullptr ? part->SectorSize : descriptor.Part.SectorSize},
                {"addressing_mode", mode},
                {"command_set", command_set}};
  std::string text;
  if (part == nullptr) {
    text = fmt::format("flash part     none identified (the part answers {}): clients have no flash part\n",
                       HexString(board.spi().part().datasheet().jedec_id));
  } else {
    text = fmt::format(
        "flash part     \"{}\", JEDEC id {}, {} MiB ({:#x} bytes), page {}, sector {}, {}-byte addressing\n"
        "command set   {}\n",
        part->Name != nullptr ? part->Name : "", JedecText(jedec_id), capacity >> 20, capacity, part->PageSize, part->SectorSize, mode, opcodes);
  }
  return {"flash", std::move(value), std::move(text)};
}

ReportSection WindowsSection(sim::Board& board) {
  const uint32_t base = *IMAGE_SYMBOL(board.image(), gRom2WindowBase);
  const uint32_t size = *IMAGE_SYMBOL(board.image(), gRom2WindowSize);
  const bool rom3 = *IMAGE_SYMBOL(board.image(), gRom3WindowEnabled) != 0;
  return {"windows",
          {{"rom2_base", HexText(base, 8)}, {"rom2_size", size}, {"rom3_enabled", rom3}},
          fmt::format("flash windows  ROM2 0x{:08X}, {} MiB; ROM3 {}\n", base, size >> 20,
                      rom3 ? "enabled" : "not enabled")};
}

}  // namespace lvdsdxe::tool
