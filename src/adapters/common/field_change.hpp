#pragma once
// One managed key of one configuration file: where it is, what it held, what it is to hold.
// A plan is an ordered list of these; the profile store keeps it with every written file so the
// write can be undone from the list alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/record/field.hpp"
#include "core/record/reader.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

using KeyPath = std::vector<std::string>;

struct FieldChange {
  KeyPath path;                       // at least one segment from a planner
  std::optional<json::Value> before;  // absent: the key did not exist
  std::optional<json::Value> after;   // absent: the key is to be removed

  bool operator==(const FieldChange&) const = default;
};

constexpr auto describe(record::Tag<FieldChange>) {
  return record::describe_record<FieldChange>("FieldChange", record::field("path", &FieldChange::path),
                                              record::field("before", &FieldChange::before),
                                              record::field("after", &FieldChange::after));
}

// Stored changes: other members are ignored and the positional form is accepted, so a store
// written by any version reads back.
inline constexpr record::ReadRules field_change_rules{false, true};

// Hooks those rules into the generic record reader, so a stored record that holds field changes
// (an applied file) reads them the same way wherever they occur. Found by argument-dependent lookup.
inline record::ReadFailure read_into(const json::Value& value, FieldChange& out, const record::ReadRules&) {
  return record::read_record_into(value, out, field_change_rules);
}

// A plan's text and the changes that produced it.
struct PlannedText {
  std::string text;
  std::vector<FieldChange> changes;
};

// The value at the path: objects by member, arrays by the first object element whose `id` is a
// string equal to the segment; nullptr when anything is in the way. An empty path is the root.
const json::Value* walk_path(const json::Value& document, const KeyPath& path);

// Appends a change only when the current value differs from the wanted one (absent counts).
void record_field_change(const json::Value& document, std::vector<FieldChange>& changes, KeyPath path,
                         std::optional<json::Value> wanted);

// The revert check: the file still holds what the change wrote (absent where it removed).
bool change_still_holds(const json::Value& document, const FieldChange& change);

// Which objects stay when an edit leaves them empty. On the way forward none does (an object that
// an edit empties goes, and so does an empty one it passes through). On the way back, every
// object that was empty in the file before the switch stays, so an `"env": {}` or an empty
// `[features]` that the switch wrote into comes back.
class KeptObjects {
 public:
  KeptObjects() = default;
  // original: the document before the switch (not owned; nullptr keeps nothing).
  explicit KeptObjects(const json::Value* original) : original_(original) {}

  // Whether path[from, to) names, below this level, an object that was empty.
  bool keeps(const KeyPath& path, std::size_t from, std::size_t to) const;
  // The same rule one member further down.
  KeptObjects below(const std::string& key) const;

 private:
  const json::Value* original_ = nullptr;
};

// What a change does to the value model when the editors write it: object steps only, missing
// intermediates created, emptied objects pruned upwards (the root stays, and so does every object
// that `kept` keeps). False when the path runs through something that is not an object.
bool apply_change_to_value(json::Value& document, const KeyPath& path, const std::optional<json::Value>& value,
                           const KeptObjects& kept = {});

}  // namespace velquor::adapters
