#pragma once
// The value model of one YAML document, flat: every value is one entry of a vector, collections
// hold a range of one shared slot vector, texts live in one buffer. A megabyte of YAML read into
// json::Value costs a heap block per member and per long string (and as much again to free them);
// this costs a few growing vectors. An alias shares its anchor's entry instead of a copy, and a
// change copies the collections on its path before it touches them, so a shared entry never
// changes. Object members keep the order they were read in; no key is held twice.
//
// Nothing here recurses: every walk over nested values keeps its own stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters::yaml {

using Index = std::uint32_t;
inline constexpr Index no_value = static_cast<Index>(-1);

struct Entry {
  json::Kind kind = json::Kind::null;
  bool flag = false;  // booleans: the value
  Index at = 0;       // strings and numbers: their text in texts; collections: their first slot
  Index size = 0;     // the text's length, or the number of slots
};

// An array item (no key) or an object member.
struct Slot {
  Index key_at = 0;
  Index key_size = 0;
  Index value = 0;
};

class Document {
 public:
  Document();

  std::vector<Entry> entries;
  std::vector<Slot> slots;
  std::string texts;
  Index root = no_value;
  // Set when the texts would have grown past what an Index can address; nothing was added then,
  // and the reader refuses the document.
  bool overflowed = false;

  // Adding values. A text added must not lie in texts itself (appending may move it).
  bool fits_texts(std::size_t more) const;
  Index add_text(std::string_view text);
  Index add_scalar(json::Kind kind, std::string_view text, bool flag = false);
  // A string whose text is already in texts (which add_scalar must not be given).
  Index add_string_at(Index at, Index size);
  // The value as one of this document's entries (objects in ascending key order).
  Index add(const json::Value& value);
  // The tagged node's object: `$yamlTag` and `value`.
  Index add_tagged(std::string_view tag, Index inner);
  // A collection whose slots are appended next, in this order.
  Index add_collection(json::Kind kind, const Slot* first, std::size_t count);
  // The texts the tagged node's members are named with.
  Slot tag_slot(Index tag_value) const { return Slot{0, tag_member_size, tag_value}; }
  Slot value_slot(Index inner) const { return Slot{tag_member_size, 5, inner}; }

  // Reading.
  const Entry& entry(Index index) const { return entries[index]; }
  std::string_view text_at(Index at, Index size) const { return std::string_view(texts).substr(at, size); }
  std::string_view text(Index index) const { return text_at(entries[index].at, entries[index].size); }
  std::string_view key(const Slot& slot) const { return text_at(slot.key_at, slot.key_size); }
  const Slot* first_slot(Index collection) const { return slots.data() + entries[collection].at; }
  // The member's slot position within the object, or none.
  std::optional<Index> member(Index object, std::string_view key, Index from = 0) const;
  // The member's value, or no_value (also when `object` is not an object).
  Index find(Index object, std::string_view key) const;
  // An array's first item that is an object whose `id` is the string id; its position, or none.
  std::optional<Index> item_with_id(Index array, std::string_view id) const;
  bool is_tagged(Index index) const;
  // Deep equality, as json::Value's (members in any order).
  bool equal(Index a, Index b) const;
  bool equal(Index a, const json::Value& b) const;
  json::Value value(Index index) const;

  // One change the way apply_harness_change gives it (see there).
  Status apply(const KeyPath& path, const std::optional<json::Value>& value);

 private:
  static constexpr Index tag_member_size = 8;  // "$yamlTag", then "value" at the start of texts
  bool scalar_equal(const Entry& a, const Entry& b) const;
  // Copies the collection's slots to the end, so it can change without touching what shares it.
  Index own(Index collection);
  Index owned_from_ = no_value;  // entries from here on were made by apply and are not shared
};

}  // namespace velquor::adapters::yaml
