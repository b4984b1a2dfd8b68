// The two raw NVRAM stores in flash, as a board's flash image carries them: main and backup,
// 128 KiB each, erased, with their flag bytes and an "LVDSSetupData" record (the ASCII name, its
// terminating NUL, then the setup bytes) anywhere in either store, plus any raw bytes a case
// needs. Stores are placed through the board's map of memory-mapped flash addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lvdsdxe::sim {

inline constexpr uint64_t kMainNvramAddress = 0xFFBE0000;
inline constexpr uint64_t kBackupNvramAddress = 0xFFC00000;
inline constexpr uint64_t kNvramStoreSize = 0x20000;
inline constexpr uint64_t kNvramFlagOffset = 0x8F;
inline constexpr std::string_view kLvdsSetupName = "LVDSSetupData";

enum class NvramStore { kMain, kBackup };

uint64_t StoreAddress(NvramStore store);

// Bytes at an offset of one store.
struct NvramBytes {
  NvramStore store;
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

struct NvramDescription {
  uint8_t main_flag = 0xE0;
  uint8_t backup_flag = 0xFF;
  // The record's name starts at `offset`; `bytes` follow its NUL. nullopt: no record.
  std::optional<NvramBytes> record = NvramBytes{NvramStore::kMain, 0x200, {0x02, 0x00}};
  std::vector<NvramBytes> patches;  // laid down last, over everything else
  uint8_t fill = 0xFF;              // every other byte of both stores
};

using FlashOffsetOf = std::function<std::optional<uint64_t>(uint64_t address)>;

// Lays out both stores in the part's contents. A store that does not lie in the mapped part is
// left out; a record or patch in such a store, or running past a store's end, is an
// std::invalid_argument naming it.
void LayOutNvram(const NvramDescription& description, std::span<uint8_t> contents, const FlashOffsetOf& offset_of);

// The name search of the store update: a counter of matched name bytes that a differing byte
// resets to 0, without testing that byte again as the start of a new match. The position of the
// name's last byte at the first match, or nullopt when the name does not occur so.
std::optional<uint64_t> FindLvdsSetupName(std::span<const uint8_t> bytes);

// Where that search finds the record in a store: the start of its name; nullopt when there is
// no match, or when the two setup bytes would lie beyond the store.
std::optional<uint64_t> FindLvdsRecord(std::span<const uint8_t> store);
// The same from the name search's result over a store of `size` bytes.
std::optional<uint64_t> LvdsRecordAt(std::optional<uint64_t> name_end, uint64_t size);

}  // namespace lvdsdxe::sim
