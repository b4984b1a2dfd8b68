/*
 * Finds the catalogue part a user's text names, or explains why none was chosen. LookUpPart lowers
 * the text, tries exact matches from the strictest form of the name to the loosest, then looks for
 * a shared beginning, and last ranks the catalogue by edit distance. A result carries either a
 * part or a reason, not both.
 */
#include "tools/parts/PartNames.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>

namespace lvdsdxe::tool {
namespace {

constexpr size_t kNearest = 3;
constexpr size_t kListed = 8;  // of the parts a name fits

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// "Winbond W25Q128JV" -> "w25q128jv": the name after the vendor.
std::string Model(const std::string& name) {
  // Only the first space splits the name, so a variant after a later space stays in the model.
  const size_t space = name.find(' ');
  return Lower(space == std::string::npos ? name : name.substr(space + 1));
}

// The model without a variant in parentheses: "s25fl256s (256 kib sectors)" -> "s25fl256s".
std::string ModelNumber(const std::string& name) {
  std::string model = Model(name);
  if (const size_t open = model.find(" ("); open != std::string::npos) model.resize(open);
  return model;
}

// Levenshtein distance in a single row: before step i, row[j] is the cost of turning the first i -
// 1 characters of a into the first j of b. Swapped characters cost two edits, so "w25q46" is 2
// from "w25q64".
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Quoted(const std::vector<const sim::FlashPartDatasheet*>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size() && i < kListed; ++i) text += fmt::format("{}\"{}\"", i == 0 ? "" : ", ", parts[i]->name);
  if (parts.size() > kListed) text += fmt::format(" and {} more", parts.size() - kListed);
  return text;
}

}  // namespace

PartLookup LookUpPart(std::string_view name) {
  const std::string wanted = Lower(name);
  const auto& catalog = sim::FlashCatalog();
  const auto fitting = [&](const auto& fits) {
    std::vector<const sim::FlashPartDatasheet*> parts;
    for (const auto& row : catalog) {
      if (fits(row.name)) parts.push_back(&row);
    }
    return parts;
  };
  // The closest way of naming that fits decides: the whole name, the model, the model number.
  for (const auto& key : {+[](const std::string& n) { return Lower(n); }, +Model, +ModelNumber}) {
    const auto parts = fitting([&](const std::string& n) { return key(n) == wanted; });
    if (parts.size() == 1) return {parts.front(), {}};
    // An ambiguous match stops here, and looser forms are not tried.
    if (parts.size() > 1) return {nullptr, fmt::format("\"{}\" names {} parts: {}; give the whole name", name, parts.size(), Quoted(parts))};
  }
  // The start of several model numbers ("W25Q128") names none of them.
  const auto started = fitting([&](const std::string& n) { return !wanted.empty() && Model(n).starts_with(wanted); });
  // A beginning that fits just one model is not accepted as its name; it falls through to the
  // ranking below.
  if (started.size() > 1) {
    return {nullptr, fmt::format("\"{}\" is the start of {} parts' names: {}; give one of them", name, started.size(), Quoted(started))};
  }
  std::vector<std::pair<size_t, const sim::FlashPartDatasheet*>> ranked;
  for (const auto& row : catalog) {
    // Taking the smaller distance means a missing vendor costs nothing: "w25q128jw" is 1 from the
    // model "w25q128jv" but 9 from "winbond w25q128jv".
    const size_t distance = std::min(EditDistance(wanted, Model(row.name)), EditDistance(wanted, Lower(row.name)));
    // Models that begin with the text rank first, however long their endings. An empty text ranks
    // every row 0.
    ranked.emplace_back(Model(row.name).starts_with(wanted) ? 0 : distance, &row);
  }
  // The stable sort keeps ties in catalogue order.
  std::ranges::stable_sort(ranked, {}, &decltype(ranked)::value_type::first);
  std::vector<const sim::FlashPartDatasheet*> nearest;
  for (size_t i = 0; i < ranked.size() && i < kNearest; ++i) nearest.push_back(ranked[i].second);
  return {nullptr, fmt::format("no part \"{}\" in the catalogue; the nearest: {} (lvdsdxe parts lists them all)", name,
                               Quoted(nearest))};
}

}  // namespace lvdsdxe::tool
