/*
 * Path lookup and edits on the value model for FieldChange. walk_path and step read values,
 * stepping into arrays by element id. record_field_change and change_still_holds compare values
 * through that lookup. apply_change_to_value writes through apply_at, which asks KeptObjects which
 * emptied objects to prune.
 */
#include "adapters/common/field_change.hpp"

namespace velquor::adapters {
namespace {

const json::Value* step(const json::Value& current, const std::string& segment) {
  if (current.is_object()) return current.find(segment);
  if (current.is_array()) {
    for (const json::Value& element : current.as_array()) {
      const json::Value* id = element.find("id");
      if (id != nullptr && id->is_string() && id->as_string() == segment) return &element;
    }
  }
  return nullptr;
}

// Recurses one segment per level, and on the way back up erases an object left empty unless kept
// says it was empty in the original. For example, removing KEY from {"env":{"KEY":1}} also erases
// env, unless the original held "env": {}.
bool apply_at(json::Object& object, const KeyPath& path, std::size_t index, const std::optional<json::Value>& value,
              const KeptObjects& kept) {
  const std::string& key = path[index];
  if (index + 1 == path.size()) {
    if (value) {
      object.insert_or_assign(key, *value);
    } else {
      object.erase(key);
    }
    return true;
  }
  auto found = object.find(key);
  if (found == object.end()) {
    // Removing under a missing parent has nothing to do, so nothing is created.
    if (!value) return true;
    found = object.emplace(key, json::Value(json::Object{})).first;
  }
  if (!found->second.is_object()) return false;
  if (!apply_at(found->second.as_object(), path, index + 1, value, kept.below(key))) return false;
  if (found->second.as_object().empty() && !kept.keeps(path, index, index + 1)) object.erase(found);
  return true;
}

}  // namespace

const json::Value* walk_path(const json::Value& document, const KeyPath& path) {
  const json::Value* current = &document;
  for (const std::string& segment : path) {
    current = step(*current, segment);
    if (current == nullptr) return nullptr;
  }
  return current;
}

void record_field_change(const json::Value& document, std::vector<FieldChange>& changes, KeyPath path,
                         std::optional<json::Value> wanted) {
  const json::Value* found = walk_path(document, path);
  std::optional<json::Value> before;
  if (found != nullptr) before = *found;
  // Absent equals absent, so removing a key that is already missing records nothing.
  if (before == wanted) return;
  changes.push_back(FieldChange{std::move(path), std::move(before), std::move(wanted)});
}

bool change_still_holds(const json::Value& document, const FieldChange& change) {
  const json::Value* current = walk_path(document, change.path);
  // A missing value holds only for a removal, and a present one must equal the written value.
  if (current == nullptr) return !change.after.has_value();
  return change.after && *change.after == *current;
}

bool KeptObjects::keeps(const KeyPath& path, std::size_t from, std::size_t to) const {
  const json::Value* current = original_;
  // Unlike walk_path, this follows object members only, so an array in the way means the object is
  // not kept.
  for (std::size_t i = from; i < to && current != nullptr; ++i) {
    current = current->is_object() ? current->find(path[i]) : nullptr;
  }
  return current != nullptr && current->is_object() && current->as_object().empty();
}

KeptObjects KeptObjects::below(const std::string& key) const {
  if (original_ == nullptr || !original_->is_object()) return KeptObjects();
  return KeptObjects(original_->find(key));
}

bool apply_change_to_value(json::Value& document, const KeyPath& path, const std::optional<json::Value>& value,
                           const KeptObjects& kept) {
  if (path.empty() || !document.is_object()) return false;
  return apply_at(document.as_object(), path, 0, value, kept);
}

}  // namespace velquor::adapters
