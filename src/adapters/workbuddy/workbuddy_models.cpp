/*
 * Reads, checks and edits a JSON models file. Its entries are objects with a unique, non-empty
 * string id, kept either as a top-level array or in the models array of an object.
 * plan_workbuddy_models builds FieldChange records that remove other entries marked norrow, insert
 * or update the entry for the given model, and add the model to availableModels when that list
 * exists. It then runs apply_workbuddy_models on the same text to get the planned result.
 * apply_workbuddy_models writes each change's after, or on revert checks every change and writes
 * its before, then validates and prints the document.
 */
#include "adapters/workbuddy/workbuddy_models.hpp"

#include <set>

#include "adapters/common/product_constants.hpp"
#include "adapters/lib/config_parse.hpp"
#include "core/json/writer.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view invalid_message = "WorkBuddy 模型配置无效或模型 ID 重复，请检查 models.json。";
constexpr std::string_view conflict_message = "WorkBuddy 模型已被其他程序修改，原备份已保留。";

bool is_true(const json::Value* value) { return value != nullptr && value->is_bool() && value->as_bool(); }

const std::string* entry_id(const json::Value& entry) {
  const json::Value* id = entry.find("id");
  return id != nullptr && id->is_string() ? &id->as_string() : nullptr;
}

// In an object a segment is a member name. In an array it picks the object element whose id equals
// the segment, so a path of models and then an id reaches an entry by id rather than by index.
json::Value* step(json::Value& current, const std::string& segment) {
  if (current.is_object()) return current.find(segment);
  if (current.is_array()) {
    for (json::Value& element : current.as_array()) {
      const std::string* id = element.is_object() ? entry_id(element) : nullptr;
      if (id != nullptr && *id == segment) return &element;
    }
  }
  return nullptr;
}

// Walks all but the last segment with step, then sets or erases the last one. In an array the last
// segment is an id: a matching entry is replaced or erased. With no match, a value is appended,
// and an erasure does nothing.
Status apply_one(json::Value& document, const KeyPath& path, const std::optional<json::Value>& value) {
  if (path.empty()) return tl::unexpected(workbuddy_invalid_error());
  json::Value* current = &document;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (!current->is_object() && !current->is_array()) return tl::unexpected(workbuddy_invalid_error());
    current = step(*current, path[i]);
    if (current == nullptr) return tl::unexpected(workbuddy_invalid_error());
  }
  const std::string& last = path.back();
  if (current->is_object()) {
    if (value) {
      current->as_object().insert_or_assign(last, *value);
    } else {
      current->as_object().erase(last);
    }
    return {};
  }
  if (current->is_array()) {
    json::Array& array = current->as_array();
    for (auto it = array.begin(); it != array.end(); ++it) {
      const std::string* id = it->is_object() ? entry_id(*it) : nullptr;
      if (id == nullptr || *id != last) continue;
      if (value) {
        *it = *value;
      } else {
        array.erase(it);
      }
      return {};
    }
    // The appended entry's id is not compared with last here. validate_workbuddy_models runs after
    // all changes in apply_workbuddy_models.
    if (value) array.push_back(*value);
    return {};
  }
  return tl::unexpected(workbuddy_invalid_error());
}

Result<json::Value> read_models_file(std::string_view text) {
  json::Value document = TRY(parse_config_document(text, "json"));
  TRY(validate_workbuddy_models(document));
  return document;
}

}  // namespace

AppError workbuddy_invalid_error() { return make_app_error(workbuddy_config_invalid, invalid_message, false); }

std::string workbuddy_product_url() { return std::string(product_api_origin) + "/v1/chat/completions"; }

// An object without models gives an empty list and passes. An entry that is not an object, lacks a
// string id, has an empty id or repeats an id fails the whole document. The list is returned as a
// copy for the caller to walk.
Result<json::Array> validate_workbuddy_models(const json::Value& document) {
  json::Array list;
  if (document.is_array()) {
    list = document.as_array();
  } else if (document.is_object()) {
    if (const json::Value* models = document.find("models")) {
      if (!models->is_array()) return tl::unexpected(workbuddy_invalid_error());
      list = models->as_array();
    }
  } else {
    return tl::unexpected(workbuddy_invalid_error());
  }
  std::set<std::string, std::less<>> seen;
  for (const json::Value& entry : list) {
    const std::string* id = entry.is_object() ? entry_id(entry) : nullptr;
    if (id == nullptr || id->empty() || !seen.insert(*id).second) return tl::unexpected(workbuddy_invalid_error());
  }
  return list;
}

// Returns the first entry marked norrow that points at the product URL and is not disabled.
// Returns nothing when the document fails validation or has no such entry.
std::optional<json::Value> workbuddy_own_entry(const json::Value& document) {
  auto list = validate_workbuddy_models(document);
  if (!list) return std::nullopt;
  const std::string url = workbuddy_product_url();
  for (const json::Value& entry : *list) {
    const json::Value* entry_url = entry.find("url");
    if (is_true(entry.find("norrow")) && entry_url != nullptr && entry_url->is_string() &&
        entry_url->as_string() == url && !is_true(entry.find("disabled"))) {
      return entry;
    }
  }
  return std::nullopt;
}

Result<PlannedText> plan_workbuddy_models(std::string_view text, std::string_view api_key, std::string_view model) {
  const json::Value document = TRY(parse_config_document(text, "json"));
  const json::Array list = TRY(validate_workbuddy_models(document));
  const bool object_root = document.is_object();
  const bool has_models = object_root && document.find("models") != nullptr;
  KeyPath base;
  if (object_root) base.push_back("models");
  auto entry_path = [&](const std::string& id) {
    KeyPath path = base;
    path.push_back(id);
    return path;
  };

  std::vector<FieldChange> changes;
  const json::Value* existing = nullptr;
  for (const json::Value& entry : list) {
    // Safe to dereference because validate_workbuddy_models above refused any entry without a
    // string id.
    const std::string& id = *entry_id(entry);
    if (id == model) {
      existing = &entry;
    } else if (is_true(entry.find("norrow"))) {
      // The removal keeps the entry's current value as before, so a revert can put it back.
      changes.push_back(FieldChange{entry_path(id), entry, std::nullopt});
    }
  }

  // Starts from the existing entry so its other members stay, then overwrites the members this
  // program sets.
  json::Value wanted = existing ? *existing : json::Value(json::Object{});
  json::Object& members = wanted.as_object();
  members.insert_or_assign("apiKey", json::Value(api_key));
  members.insert_or_assign("disabled", json::Value(false));
  members.insert_or_assign("id", json::Value(model));
  members.insert_or_assign("name", json::Value(std::string(product_display_name) + " \xC2\xB7 " + std::string(model)));
  members.insert_or_assign("norrow", json::Value(true));
  members.insert_or_assign("supportsToolCall", json::Value(true));
  members.insert_or_assign("url", json::Value(workbuddy_product_url()));
  // No change is recorded when the existing entry already equals the wanted one.
  if (existing == nullptr || *existing != wanted) {
    // An object root without models gets a single change that creates the array holding the entry.
    // apply_one could not step into a missing models member.
    if (object_root && !has_models) {
      changes.push_back(FieldChange{KeyPath{"models"}, std::nullopt, json::Value(json::Array{wanted})});
    } else {
      std::optional<json::Value> before;
      if (existing) before = *existing;
      changes.push_back(FieldChange{entry_path(std::string(model)), std::move(before), std::move(wanted)});
    }
  }

  // availableModels is checked and extended only when the root is an object that has it, and every
  // element must be a string.
  if (const json::Value* offered = object_root ? document.find("availableModels") : nullptr) {
    if (!offered->is_array()) return tl::unexpected(workbuddy_invalid_error());
    bool listed = false;
    for (const json::Value& id : offered->as_array()) {
      if (!id.is_string()) return tl::unexpected(workbuddy_invalid_error());
      if (id.as_string() == model) listed = true;
    }
    if (!listed) {
      json::Value after = *offered;
      after.as_array().push_back(json::Value(model));
      changes.push_back(FieldChange{KeyPath{"availableModels"}, *offered, std::move(after)});
    }
  }

  // The planned text comes from applying the changes to the same text, so planning and a later
  // apply go through one path.
  std::string planned = TRY(apply_workbuddy_models(text, changes, false));
  return PlannedText{std::move(planned), std::move(changes)};
}

Result<std::string> apply_workbuddy_models(std::string_view text, const std::vector<FieldChange>& changes, bool revert) {
  json::Value document = TRY(read_models_file(text));
  if (revert) {
    for (const FieldChange& change : changes) {
      // Every change is checked before any is written, so a conflict leaves the document
      // untouched.
      if (!change_still_holds(document, change)) return fail(profile_conflict, conflict_message, true);
    }
  }
  for (const FieldChange& change : changes) {
    // On revert each change's before is written, and a missing before erases the entry. Changes
    // are applied in list order either way.
    TRY(apply_one(document, change.path, revert ? change.before : change.after));
  }
  TRY(validate_workbuddy_models(document));
  return json::to_pretty(document);
}

}  // namespace velquor::adapters
