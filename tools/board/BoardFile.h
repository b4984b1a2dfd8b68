// Board files: JSON descriptions of a simulated board that state only what differs from the
// default board (the typical boot). One field table drives reading a file, writing a board
// out (`lvdsdxe board --default`) and the field list; every error names the field's path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/Board.h"
#include "tools/common/Schema.h"

namespace lvdsdxe::tool {

// Changes to the flash part's catalogue row, for a custom part; nullopt keeps the row's own.
struct FlashPartOverrides {
  std::optional<std::string> name;
  std::optional<std::vector<uint8_t>> id_90;
  std::optional<uint32_t> capacity;
  std::optional<uint32_t> page_size;
  std::optional<std::vector<sim::EraseCommand>> erase;
  std::optional<sim::BlockProtect> protect;
  std::optional<sim::AddressModeRegister> mode_register;
  std::optional<uint8_t> enter_4byte;
  std::optional<uint8_t> exit_4byte;
  std::optional<bool> four_byte_read_program;
  std::optional<uint64_t> program_ns;
  std::optional<uint64_t> program_max_ns;
};

// What a board file describes: the simulated board's configuration, plus the parts that a
// file states in its own terms and that become configuration when the board is built.
struct BoardDescription {
  sim::BoardConfig config = sim::DefaultBoardConfig();
  FlashPartOverrides part;
  std::optional<std::string> flash_image;  // a file of initial contents, as the board file names it
};

const Schema<BoardDescription>& BoardSchema();

// The default board, as a board file.
Json DefaultBoardJson();

// JSON text as a board file must be: an InputError naming `source` for text that is not JSON,
// nests deeper than a fixed limit, or repeats a key in an object.
Json ParseJsonStrictly(const std::string& text, const std::string& source);

// Reads a board file over the default board; an InputError naming the file and the field.
BoardDescription ReadBoardFile(const std::filesystem::path& path);
BoardDescription ParseBoardJson(const Json& json, const std::string& source);

// The configuration a description builds, with the custom part resolved and the contents
// image read (relative to `base`, the board file's folder); an InputError naming the field.
sim::BoardConfig BuildBoardConfig(const BoardDescription& description, const std::filesystem::path& base);

}  // namespace lvdsdxe::tool
