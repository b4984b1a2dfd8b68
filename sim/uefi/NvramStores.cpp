/*
 * Writes the two NVRAM stores into a flash image and finds the setup record in such bytes.
 * LayOutNvram resolves each store to a span of the contents, empty when the store is not mapped,
 * and sends the record and the patches through Put, which throws when they do not fit. The search
 * half works on plain bytes: FindLvdsSetupName yields the name's last position, which LvdsRecordAt
 * turns into the record's start.
 */
#include "sim/uefi/NvramStores.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace lvdsdxe::sim {
namespace {

const char* StoreName(NvramStore store) { return store == NvramStore::kMain ? "main" : "backup"; }

// The store's bytes in the part, or an empty span when it does not lie in the mapped part.
std::span<uint8_t> StoreBytes(NvramStore store, std::span<uint8_t> contents, const FlashOffsetOf& offset_of) {
  const uint64_t address = StoreAddress(store);
  const auto first = offset_of(address);
  const auto last = offset_of(address + kNvramStoreSize - 1);
  // Checks that the ends map to a run of the store's full length and that the run ends inside
  // `contents`, without which subspan would be undefined.
  if (!first || !last || *last - *first != kNvramStoreSize - 1 || *last >= contents.size()) return {};
  return contents.subspan(*first, kNvramStoreSize);
}

void Put(std::span<uint8_t> store, const NvramBytes& bytes, std::span<const uint8_t> data, const char* what) {
  if (store.empty()) {
    throw std::invalid_argument(fmt::format("the {} NVRAM store at {:#x} lies outside the flash part, so it cannot hold the {}",
                                            StoreName(bytes.store), StoreAddress(bytes.store), what));
  }
  // Testing the offset first keeps the subtraction from wrapping. At offset 0x1FFFE two bytes fit
  // and three throw.
  if (bytes.offset > kNvramStoreSize || data.size() > kNvramStoreSize - bytes.offset) {
    throw std::invalid_argument(fmt::format("the {} at offset {:#x} runs past the end of the {} NVRAM store",
                                            what, bytes.offset, StoreName(bytes.store)));
  }
  std::ranges::copy(data, store.begin() + bytes.offset);
}

}  // namespace

uint64_t StoreAddress(NvramStore store) {
  return store == NvramStore::kMain ? kMainNvramAddress : kBackupNvramAddress;
}

void LayOutNvram(const NvramDescription& description, std::span<uint8_t> contents, const FlashOffsetOf& offset_of) {
  const std::span<uint8_t> main = StoreBytes(NvramStore::kMain, contents, offset_of);
  const std::span<uint8_t> backup = StoreBytes(NvramStore::kBackup, contents, offset_of);
  auto store = [&](NvramStore s) { return s == NvramStore::kMain ? main : backup; };
  // The order matters: the fill would wipe anything laid down earlier, and patches come last so
  // that they can override flags and record. A throw from Put leaves the steps already done in
  // `contents`.
  for (std::span<uint8_t> s : {main, backup}) std::ranges::fill(s, description.fill);
  if (!main.empty()) main[kNvramFlagOffset] = description.main_flag;
  if (!backup.empty()) backup[kNvramFlagOffset] = description.backup_flag;
  if (description.record) {
    // The default record takes 13 name bytes, a NUL and 2 setup bytes, so it covers 0x200 to
    // 0x20F.
    std::vector<uint8_t> record(kLvdsSetupName.begin(), kLvdsSetupName.end());
    record.push_back(0);
    record.insert(record.end(), description.record->bytes.begin(), description.record->bytes.end());
    Put(store(description.record->store), *description.record, record, "LVDSSetupData record");
  }
  for (const NvramBytes& patch : description.patches) Put(store(patch.store), patch, patch.bytes, "patch");
}

std::optional<uint64_t> FindLvdsSetupName(std::span<const uint8_t> bytes) {
  size_t matched = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (matched == 0) {  // only the name's first byte can start a match: skip to the next one
      const void* next = std::memchr(bytes.data() + i, kLvdsSetupName[0], bytes.size() - i);
      if (next == nullptr) return std::nullopt;
      i = static_cast<size_t>(static_cast<const uint8_t*>(next) - bytes.data());
    }
    // A mismatch drops the count to 0 and the loop moves past that byte. In "LLVDSSetupData" the
    // second L breaks the match begun by the first and is not tried again, so the name is not
    // found.
    matched = bytes[i] == static_cast<uint8_t>(kLvdsSetupName[matched]) ? matched + 1 : 0;
    if (matched == kLvdsSetupName.size()) return i;
  }
  return std::nullopt;
}

std::optional<uint64_t> FindLvdsRecord(std::span<const uint8_t> store) {
  return LvdsRecordAt(FindLvdsSetupName(store), store.size());
}

std::optional<uint64_t> LvdsRecordAt(std::optional<uint64_t> name_end, uint64_t size) {
  // The NUL sits at `name_end` + 1 and the setup bytes at + 2 and + 3, so + 3 must still be inside
  // the store. For a name ending at 0x20C the record starts at 0x20C + 1 - 13 = 0x200.
  if (!name_end || *name_end + 3 >= size) return std::nullopt;
  return *name_end + 1 - kLvdsSetupName.size();
}

}  // namespace lvdsdxe::sim
