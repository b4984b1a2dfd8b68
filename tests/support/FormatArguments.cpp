/*
 * Derives the argument slots a print format consumes and builds a matching argument list in
 * guarded memory. SlotsOf gives the kinds, SetTexts places the texts, and Build combines both into
 * a list. The regions are reused, so a list is valid only until the next SetTexts or Build.
 */
#include "tests/support/FormatArguments.h"

#include <cstring>
#include <stdexcept>

namespace lvdsdxe::test {

std::vector<SlotKind> SlotsOf(std::span<const uint16_t> format) {
  std::vector<SlotKind> slots;
  size_t i = 0;
  // Reading past the span yields 0, so a format without a NUL ends there too.
  auto at = [&](size_t index) -> uint16_t { return index < format.size() ? format[index] : 0; };
  while (at(i) != 0) {
    if (at(i++) != '%') continue;
    // Modifiers, each '*' taking a number; then the conversion character.
    for (;; ++i) {
      const uint16_t c = at(i);
      if (c == '*') {
        // A '*' takes its slot ahead of the conversion's own: "%*d" gives two numbers.
        slots.push_back(SlotKind::kNumber);
      } else if (!(c == '-' || c == '+' || c == ' ' || c == ',' || c == 'l' || c == 'L' || c == '.' ||
                   (c >= '0' && c <= '9'))) {
        break;
      }
    }
    switch (at(i)) {
      // The format ended inside a conversion; slots already taken by '*' still count.
      case 0: return slots;
      case 'd': case 'u': case 'x': case 'X': case 'p': case 'c': case 'r':
        slots.push_back(SlotKind::kNumber);
        break;
      case 'a': slots.push_back(SlotKind::kText8); break;
      case 's': case 'S': slots.push_back(SlotKind::kText16); break;
      case 'g': slots.push_back(SlotKind::kGuid); break;
      case 't': slots.push_back(SlotKind::kTime); break;
      // Other characters, including the second one of "%%", are consumed without a slot.
      default: break;
    }
    ++i;
  }
  return slots;
}

FormatArguments::FormatArguments() {
  for (auto& text : texts_) text = std::make_unique<Text>();
}

void FormatArguments::SetTexts(std::span<const std::span<const uint8_t>> texts) {
  text_count_ = std::min(texts.size(), kMaxTexts);
  for (size_t k = 0; k < text_count_; ++k) {
    const std::span<const uint8_t> bytes = texts[k].first(std::min(texts[k].size(), kMaxTextBytes));
    Text& text = *texts_[k];

    std::vector<uint8_t> narrow(bytes.begin(), bytes.end());
    narrow.push_back(0);
    text.pointers[0] = text.narrow.Place(narrow);

    // An odd last byte is dropped: 5 bytes make two characters.
    std::vector<uint8_t> wide(bytes.begin(), bytes.begin() + bytes.size() / 2 * 2);
    wide.insert(wide.end(), {0, 0});
    text.pointers[1] = text.wide.Place(wide);

    // Shorter texts are padded with zeros to the full 16 bytes.
    std::vector<uint8_t> record(16, 0);
    std::memcpy(record.data(), bytes.data(), std::min<size_t>(bytes.size(), 16));
    text.pointers[2] = text.record.Place(record);
  }
}

const void* FormatArguments::Pointer(SlotKind kind, uint64_t value) const {
  if (text_count_ == 0 || value % 8 == 7) return nullptr;
  // With two texts, value 13 selects text 1, 21 wraps round to text 0, and 15 gives NULL above.
  const Text& text = *texts_[(value / 8) % text_count_];
  switch (kind) {
    case SlotKind::kText8: return text.pointers[0];
    case SlotKind::kText16: return text.pointers[1];
    default: return text.pointers[2];
  }
}

VA_LIST FormatArguments::Build(std::span<const SlotKind> kinds, std::span<const uint64_t> values) {
  if (kinds.size() > kMaxSlots) throw std::length_error("too many argument slots");
  std::vector<uint64_t> slots(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    // Values repeat when there are fewer than slots; with none, each pointer slot selects text 0
    // if there is one.
    const uint64_t value = values.empty() ? 0 : values[i % values.size()];
    slots[i] = kinds[i] == SlotKind::kNumber ? value : reinterpret_cast<uint64_t>(Pointer(kinds[i], value));
  }
  const auto bytes = std::as_bytes(std::span(slots));
  return reinterpret_cast<VA_LIST>(
      slots_.Place({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

}  // namespace lvdsdxe::test
