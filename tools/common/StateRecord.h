// What a kept state was made with, in DIR/state.json: the flash part (so that its contents and
// status word are never taken for another part's) and the whole board, as a board file, with its
// SHA-256 digest (so that later commands need no --board or --part, and a different board is
// refused with the difference named).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/common/Schema.h"

namespace lvdsdxe::tool {

struct PartIdentity {
  std::string name;
  std::string jedec_id;  // hex, as the part sends it ("EF4018"); empty for a part without one
  uint32_t capacity = 0;

  bool operator==(const PartIdentity&) const = default;
};

// `part "Winbond W25Q128JV" (EF4018, 16 MiB)`
std::string PartIdentityText(const PartIdentity& part);

struct StateRecord {
  static constexpr const char* kFile = "state.json";

  PartIdentity part;
  std::string made_from;  // the board's source as the command that made the state named it
  Json board;             // the whole board, as `lvdsdxe board FILE` prints it
};

// The record of the state in `folder`, or nullopt when it has none (a state made before states
// kept one). An InputError naming the file when it is not a record or its digest does not match.
std::optional<StateRecord> ReadStateRecord(const std::filesystem::path& folder);
std::string StateRecordText(const StateRecord& record);

// The SHA-256 digest of a board's canonical JSON text, in hex.
std::string BoardDigest(const Json& board);

// Where two boards differ, field by field: `flash.power_up_status: "0x3C" in the state's board,
// null here`; at most three fields, then how many more.
std::string BoardDifferences(const Json& kept, const Json& given);

}  // namespace lvdsdxe::tool
