#pragma once
// The one reader of declared records (record/field.hpp) from the JSON value model.
//
// Keyed form: members are met in ascending byte order of their keys (the map's order), the first
// failure ends the read, then missing required fields are named in declaration order.
// Positional form: the elements are the fields in declaration order.
// Messages are the contract's reader messages; callers that need another error wrap them.

#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/json/value.hpp"
#include "core/record/enumeration.hpp"
#include "core/record/field.hpp"
#include "core/record/member_kinds.hpp"
#include "core/record/found_value.hpp"

namespace velquor::record {

struct ReadRules {
  // Contract records refuse keys they do not declare; stored files skip them, so a record
  // written by a later version still loads.
  bool refuse_unknown_keys = true;
  // Contract records also accept an array of the field values.
  bool accept_positional = true;
};

inline constexpr ReadRules contract_rules{true, true};
inline constexpr ReadRules stored_rules{false, false};

template <typename T>
using ReadResult = tl::expected<T, std::string>;

// An error message, or nothing when the read succeeded.
using ReadFailure = std::optional<std::string>;

namespace detail {

ReadFailure read_u64(const json::Value& value, std::uint64_t& out);
ReadFailure read_i64(const json::Value& value, std::int64_t& out);
std::string unknown_variant(std::string_view text, std::string_view names);
std::string unknown_field(std::string_view key, std::string_view names);
std::string short_array(std::size_t length, std::string_view record_name, std::size_t fields);
std::string long_array(std::size_t length);

// Reads an enumeration from its text or from a single-key object whose value is null.
template <Enumerated E>
ReadFailure read_enum(const json::Value& value, E& out) {
  constexpr auto texts = texts_of<E>();
  auto lookup = [&](const std::string& text) -> ReadFailure {
    if (auto found = enum_from_text<E>(text)) {
      out = *found;
      return std::nullopt;
    }
    return unknown_variant(text, list_names(texts));
  };
  if (value.is_string()) return lookup(value.as_string());
  if (value.is_object()) {
    const auto& object = value.as_object();
    if (object.size() != 1) return std::string("invalid value: map, expected map with a single key");
    const auto& [text, inner] = *object.begin();
    if (auto failure = lookup(text)) return failure;
    if (!inner.is_null()) return invalid_type(inner, "unit");
    return std::nullopt;
  }
  return invalid_type(value, "string or map");
}

}  // namespace detail

template <Described R>
ReadFailure read_record_into(const json::Value& value, R& out, const ReadRules& rules);

// Reads one member of any supported kind.
template <typename T>
ReadFailure read_into(const json::Value& value, T& out, const ReadRules& rules) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return invalid_type(value, "a string");
    out = value.as_string();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_bool()) return invalid_type(value, "a boolean");
    out = value.as_bool();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return detail::read_u64(value, out);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return detail::read_i64(value, out);
  } else if constexpr (is_optional<T>::value) {
    if (value.is_null()) {
      out.reset();
      return std::nullopt;
    }
    typename T::value_type inner{};
    if (auto failure = read_into(value, inner, rules)) return failure;
    out = std::move(inner);
    return std::nullopt;
  } else if constexpr (Enumerated<T>) {
    return detail::read_enum(value, out);
  } else if constexpr (Described<T>) {
    return read_record_into(value, out, rules);
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    T items;
    items.reserve(value.as_array().size());
    for (const auto& element : value.as_array()) {
      typename T::value_type item{};
      if (auto failure = read_into(element, item, rules)) return failure;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, json::Object>) {
    if (!value.is_object()) return invalid_type(value, "a map");
    out = value.as_object();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, json::Value>) {
    out = value;
    return std::nullopt;
  } else {
    static_assert(sizeof(T) == 0, "no reader for this member type");
  }
}

template <Described R>
ReadFailure read_record_into(const json::Value& value, R& out, const ReadRules& rules) {
  constexpr auto description = description_of<R>();
  constexpr std::size_t field_count = decltype(description)::size;

  if (value.is_object()) {
    std::array<bool, field_count> seen{};
    for (const auto& entry : value.as_object()) {
      // Named references rather than a structured binding: clang 14 cannot capture bindings.
      const std::string& key = entry.first;
      const json::Value& member = entry.second;
      bool known = false;
      ReadFailure failure;
      for_each_field(description, [&](const auto& field, std::size_t index) {
        if (field.key != key) return true;
        known = true;
        seen[index] = true;
        failure = read_into(member, out.*(field.member), rules);
        return false;
      });
      if (!known) {
        if (!rules.refuse_unknown_keys) continue;
        std::array<std::string_view, field_count> keys{};
        for_each_field(description, [&](const auto& field, std::size_t index) {
          keys[index] = field.key;
          return true;
        });
        return detail::unknown_field(key, list_names(keys));
      }
      if (failure) return failure;
    }
    ReadFailure missing;
    for_each_field(description, [&](const auto& field, std::size_t index) {
      using Member = typename std::decay_t<decltype(field)>::MemberType;
      if (seen[index] || is_optional<Member>::value || field.default_when_missing) return true;
      missing = "missing field `" + std::string(field.key) + "`";
      return false;
    });
    return missing;
  }

  if (value.is_array() && rules.accept_positional) {
    const auto& elements = value.as_array();
    bool too_short = false;
    ReadFailure failure;
    for_each_field(description, [&](const auto& field, std::size_t index) {
      if (index >= elements.size()) {
        too_short = true;
        return false;
      }
      failure = read_into(elements[index], out.*(field.member), rules);
      return !failure;
    });
    if (failure) return failure;
    if (too_short) return detail::short_array(elements.size(), description.name, field_count);
    if (elements.size() > field_count) return detail::long_array(elements.size());
    return std::nullopt;
  }

  return invalid_type(value, "struct " + std::string(description.name));
}

template <Described R>
ReadResult<R> read_record(const json::Value& value, const ReadRules& rules = contract_rules) {
  R out{};
  if (auto failure = read_record_into(value, out, rules)) return tl::unexpected(std::move(*failure));
  return out;
}

}  // namespace velquor::record
