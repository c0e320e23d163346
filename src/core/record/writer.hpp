#pragma once
// The one writer of declared records: members in declaration order, every member present, a
// missing optional value written as null. Compact for replies and progress messages; pretty
// (two spaces per level) for files. Writing cannot fail: texts that are not UTF-8 are written
// with U+FFFD in place of the bad bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/json/writer.hpp"
#include "core/record/enumeration.hpp"
#include "core/record/field.hpp"
#include "core/record/member_kinds.hpp"

namespace velquor::record {

enum class Layout { compact, pretty };

class Writer {
 public:
  explicit Writer(std::string& out, Layout layout = Layout::compact, int depth = 0)
      : out_(out), layout_(layout), depth_(depth) {}

  template <typename T>
  void value(const T& value);

  // Writes an object whose members are produced by `members(writer)` calls to member().
  template <typename Fn>
  void object(Fn&& members);
  template <typename T>
  void member(std::string_view key, const T& value);

 private:
  void open(char bracket);
  void separator();
  void close(char bracket);
  void newline_indent(int depth);

  std::string& out_;
  Layout layout_;
  int depth_;
  // Elements written so far in each open container.
  std::vector<std::size_t> counts_;
};

template <typename Fn>
void Writer::object(Fn&& members) {
  open('{');
  members(*this);
  close('}');
}

template <typename T>
void Writer::member(std::string_view key, const T& member_value) {
  separator();
  json::write_string(out_, key);
  out_ += layout_ == Layout::pretty ? ": " : ":";
  value(member_value);
}

template <typename T>
void Writer::value(const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    json::write_string(out_, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out_ += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out_ += std::to_string(v);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out_ += "null";
  } else if constexpr (is_optional<T>::value) {
    if (v) {
      value(*v);
    } else {
      out_ += "null";
    }
  } else if constexpr (Enumerated<T>) {
    json::write_string(out_, enum_text(v));
  } else if constexpr (Described<T>) {
    constexpr auto description = description_of<T>();
    open('{');
    for_each_field(description, [&](const auto& field, std::size_t) {
      member(field.key, v.*(field.member));
      return true;
    });
    close('}');
  } else if constexpr (is_vector<T>::value) {
    open('[');
    for (const auto& element : v) {
      separator();
      value(element);
    }
    close(']');
  } else if constexpr (is_string_map<T>::value) {
    open('{');
    for (const auto& [key, element] : v) member(key, element);
    close('}');
  } else if constexpr (std::is_same_v<T, json::Value>) {
    if (v.is_array()) {
      value(v.as_array());
    } else if (v.is_object()) {
      value(v.as_object());
    } else {
      json::write_compact(out_, v);
    }
  } else {
    static_assert(sizeof(T) == 0, "no writer for this member type");
  }
}

// The compact text of any writable value.
template <typename T>
std::string to_compact_json(const T& value) {
  std::string out;
  Writer(out, Layout::compact).value(value);
  return out;
}

// The pretty text, without a final line feed.
template <typename T>
std::string to_pretty_json(const T& value) {
  std::string out;
  Writer(out, Layout::pretty).value(value);
  return out;
}

}  // namespace velquor::record
