#pragma once
// Closed sets of snake-case texts. An enumeration opts in by declaring, beside itself,
//   constexpr auto enum_texts(record::Tag<E>) { return std::array<std::string_view, N>{...}; }
// with the texts in the order of the enumerators (0, 1, 2, ...).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/record/field.hpp"

namespace velquor::record {

template <typename E>
concept Enumerated = std::is_enum_v<E> && requires { enum_texts(Tag<E>{}); };

template <Enumerated E>
constexpr auto texts_of() {
  return enum_texts(Tag<E>{});
}

template <Enumerated E>
constexpr std::string_view enum_text(E value) {
  constexpr auto texts = texts_of<E>();
  return texts[static_cast<std::size_t>(value)];
}

// Byte-for-byte lookup: no case folding, no trimming.
template <Enumerated E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
  constexpr auto texts = texts_of<E>();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how reader messages list accepted names.
template <typename Range>
std::string list_names(const Range& names) {
  std::string out;
  const std::size_t count = std::size(names);
  if (count >= 3) out += "one of ";
  std::size_t i = 0;
  for (std::string_view name : names) {
    if (i > 0) out += count == 2 ? " or " : ", ";
    out += '`';
    out += name;
    out += '`';
    ++i;
  }
  return out;
}

}  // namespace velquor::record
