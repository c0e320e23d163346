#include "infrastructure/profile_store/stored_text.hpp"

#include <map>
#include <optional>
#include <span>
#include <type_traits>

#include "core/json/reader.hpp"
#include "core/record/enumeration.hpp"
#include "core/record/member_kinds.hpp"
#include "core/secret_buffer.hpp"
#include "core/text/utf8.hpp"
#include "core/wipe_json_texts.hpp"

namespace velquor::profile_store {

namespace {

using record::is_optional;
using record::is_string_map;
using record::is_vector;

// --- Before writing: every text valid UTF-8 and no deeper nesting than a reader accepts. ---

bool writable_value(const json::Value& value, std::size_t depth) {
  switch (value.kind()) {
    case json::Kind::string:
      return text::is_valid_utf8(value.as_string());
    case json::Kind::array:
      if (depth > stored_max_depth) return false;
      for (const auto& element : value.as_array()) {
        if (!writable_value(element, depth + 1)) return false;
      }
      return true;
    case json::Kind::object:
      if (depth > stored_max_depth) return false;
      for (const auto& [key, member] : value.as_object()) {
        if (!text::is_valid_utf8(key) || !writable_value(member, depth + 1)) return false;
      }
      return true;
    default:
      return true;
  }
}

// `depth` is the nesting level the value is written at if it is an array or an object.
template <typename T>
bool writable(const T& value, std::size_t depth) {
  if constexpr (std::is_same_v<T, std::string>) {
    return text::is_valid_utf8(value);
  } else if constexpr (std::is_same_v<T, StoredBox>) {
    return writable(*value, depth);
  } else if constexpr (is_optional<T>::value) {
    return !value || writable(*value, depth);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    return writable_value(value, depth);
  } else if constexpr (record::Described<T>) {
    if (depth > stored_max_depth) return false;
    constexpr auto description = record::description_of<T>();
    return record::for_each_field(
        description, [&](const auto& field, std::size_t) { return writable(value.*(field.member), depth + 1); });
  } else if constexpr (is_vector<T>::value) {
    if (depth > stored_max_depth) return false;
    for (const auto& element : value) {
      if (!writable(element, depth + 1)) return false;
    }
    return true;
  } else if constexpr (is_string_map<T>::value) {
    if (depth > stored_max_depth) return false;
    for (const auto& [key, element] : value) {
      if (!text::is_valid_utf8(key) || !writable(element, depth + 1)) return false;
    }
    return true;
  } else {
    return true;  // numbers, booleans, enumerations
  }
}

// --- Room for the text: more than the writer can produce, so its buffer never grows. ---
// Growing would free storage that holds parts of the record (the key among them) unwiped.

// A JSON string of n bytes: at most six bytes per byte (\u00XX) and the quotes.
std::size_t string_bound(std::size_t bytes) { return 6 * bytes + 2; }

// One element of a container written at `depth`: indentation, the value, comma and line feed;
// `key_bytes` when it is an object member (its string, colon and space).
std::size_t element_bound(std::size_t depth, std::size_t value_bound) { return 2 * (depth + 1) + value_bound + 2; }
std::size_t member_bound(std::size_t depth, std::size_t key_bytes, std::size_t value_bound) {
  return element_bound(depth, string_bound(key_bytes) + 2 + value_bound);
}
// The brackets, and the closing bracket's line and indentation.
std::size_t brackets_bound(std::size_t depth) { return 3 + 2 * depth; }

std::size_t value_bound(const json::Value& value, std::size_t depth) {
  switch (value.kind()) {
    case json::Kind::string:
      return string_bound(value.as_string().size());
    case json::Kind::number:
      return value.number_text().size();
    case json::Kind::array: {
      std::size_t total = brackets_bound(depth);
      for (const auto& element : value.as_array()) total += element_bound(depth, value_bound(element, depth + 1));
      return total;
    }
    case json::Kind::object: {
      std::size_t total = brackets_bound(depth);
      for (const auto& [key, member] : value.as_object()) {
        total += member_bound(depth, key.size(), value_bound(member, depth + 1));
      }
      return total;
    }
    default:
      return 5;  // null, true, false
  }
}

// `depth` is the indentation level of the line the value starts on.
template <typename T>
std::size_t text_bound(const T& value, std::size_t depth) {
  if constexpr (std::is_same_v<T, std::string>) {
    return string_bound(value.size());
  } else if constexpr (std::is_same_v<T, StoredBox>) {
    return text_bound(*value, depth);
  } else if constexpr (is_optional<T>::value) {
    return value ? text_bound(*value, depth) : 4;
  } else if constexpr (std::is_same_v<T, json::Value>) {
    return value_bound(value, depth);
  } else if constexpr (record::Described<T>) {
    constexpr auto description = record::description_of<T>();
    std::size_t total = brackets_bound(depth);
    record::for_each_field(description, [&](const auto& field, std::size_t) {
      total += member_bound(depth, field.key.size(), text_bound(value.*(field.member), depth + 1));
      return true;
    });
    return total;
  } else if constexpr (is_vector<T>::value) {
    std::size_t total = brackets_bound(depth);
    for (const auto& element : value) total += element_bound(depth, text_bound(element, depth + 1));
    return total;
  } else if constexpr (is_string_map<T>::value) {
    std::size_t total = brackets_bound(depth);
    for (const auto& [key, element] : value) total += member_bound(depth, key.size(), text_bound(element, depth + 1));
    return total;
  } else if constexpr (record::Enumerated<T>) {
    return string_bound(record::enum_text(value).size());
  } else {
    return 20;  // the longest 64-bit integer; true and false are shorter
  }
}

// --- While reading: is a key given twice at this place a member given twice? ---

// True when the object at `path` below a value of type T is a record that declares `key`; a
// repeated key anywhere else (a map, a free JSON value, a member the record does not have) keeps
// its later value.
template <typename T>
bool refuses_repeated(std::span<const json::PathStep> path, std::string_view key) {
  if constexpr (std::is_same_v<T, StoredBox>) {
    return refuses_repeated<Stored>(path, key);
  } else if constexpr (is_optional<T>::value) {
    return refuses_repeated<typename T::value_type>(path, key);
  } else if constexpr (std::is_same_v<T, json::Value> || std::is_same_v<T, json::Object>) {
    return false;
  } else if constexpr (record::Described<T>) {
    constexpr auto description = record::description_of<T>();
    bool refused = false;
    record::for_each_field(description, [&](const auto& field, std::size_t index) {
      using Member = typename std::decay_t<decltype(field)>::MemberType;
      if (path.empty()) {
        if (field.key != key) return true;
        refused = true;
      } else if (const auto* name = std::get_if<std::string_view>(&path.front())) {
        if (field.key != *name) return true;
        refused = refuses_repeated<Member>(path.subspan(1), key);
      } else {  // the positional form: elements stand for the fields in order
        if (std::get<std::size_t>(path.front()) != index) return true;
        refused = refuses_repeated<Member>(path.subspan(1), key);
      }
      return false;
    });
    return refused;
  } else if constexpr (is_vector<T>::value) {
    if (path.empty() || !std::holds_alternative<std::size_t>(path.front())) return false;
    return refuses_repeated<typename T::value_type>(path.subspan(1), key);
  } else if constexpr (is_string_map<T>::value) {
    if (path.empty() || !std::holds_alternative<std::string_view>(path.front())) return false;
    return refuses_repeated<typename T::mapped_type>(path.subspan(1), key);
  } else {
    return false;
  }
}

}  // namespace

std::size_t stored_text_room(const Stored& record) { return text_bound(record, 0) + 1; }

Result<std::string> write_stored_text(const Stored& record) {
  if (!writable(record, 1)) return fail("PROFILE_STORE", "无法保存配置数据。", true);
  std::string text;
  text.reserve(stored_text_room(record));
  record::Writer(text, record::Layout::pretty).value(record);
  text.push_back('\n');
  return text;
}

tl::expected<Stored, std::string> read_stored_text(std::string_view text) {
  // A member given twice is noted and the read goes on, so a text that is no JSON at all is
  // reported as such; the first such member in text order is named.
  std::optional<std::string> member_twice;
  auto value = json::read(
      text, json::ReadOptions{.max_depth = stored_max_depth,
                              .on_duplicate = [&](std::span<const json::PathStep> object, std::string_view key) {
                                if (!member_twice && refuses_repeated<Stored>(object, key)) member_twice = key;
                                return json::DuplicateKeys::keep_last;
                              }});
  // The parsed tree holds the key too; its texts are wiped before it is released, on every path.
  struct WipeTree {
    tl::expected<json::Value, json::ReadError>& parsed;
    ~WipeTree() {
      if (parsed) json::wipe_texts(*parsed);
    }
  } wipe_tree{value};
  if (!value) return tl::unexpected("invalid JSON: " + value.error().description);
  if (member_twice) return tl::unexpected("duplicate field `" + *member_twice + "`");
  if (!value->is_object()) return tl::unexpected(std::string("the record is not an object"));
  auto record = record::read_record<Stored>(*value, record::stored_rules);
  if (!record) return tl::unexpected(std::move(record.error()));
  return std::move(*record);
}

}  // namespace velquor::profile_store
