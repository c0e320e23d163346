/*
 * Reads and orders dotted versions. parse_dotted_version checks each dot-separated part of the
 * trimmed text with parse_part and accepts 3 or 4 parts. compare_dotted_versions turns each side
 * into its list of readable numbers and compares those lists. Both walk the parts through
 * for_each_part.
 */
#include "infrastructure/discovery/dotted_version.hpp"

#include <cstdint>
#include <vector>

#include "core/text/unicode.hpp"

namespace velquor::discovery {

namespace {

// Digits with one optional leading "+", no overflow, as the standard unsigned parser reads them.
std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (!part.empty() && part[0] == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so the 64-bit value never passes 10 * UINT32_MAX + 9 and cannot
    // wrap: "4294967296" fails on its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

template <typename Fn>
void for_each_part(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Empty parts are passed on too: "1..2" yields "1", "" and "2", and the empty part fails
    // parse_part.
    fn(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

std::vector<std::uint32_t> numbers_of(std::string_view text) {
  std::vector<std::uint32_t> numbers;
  for_each_part(text, [&](std::string_view part) {
    if (auto n = parse_part(part)) numbers.push_back(*n);
  });
  return numbers;
}

}  // namespace

std::optional<std::string> parse_dotted_version(std::string_view text) {
  const std::string_view trimmed = text::trim_unicode_white_space(text);
  std::size_t parts = 0;
  bool valid = true;
  for_each_part(trimmed, [&](std::string_view part) {
    ++parts;
    valid = valid && parse_part(part).has_value();
  });
  if (!valid || parts < 3 || parts > 4) return std::nullopt;
  return std::string(trimmed);
}

// The vector comparison goes element by element, then by length: {1,2,3} > {1,2} is true. A part
// that does not parse is dropped, so "1.x.3" compares as {1,3}.
bool compare_dotted_versions(std::string_view a, std::string_view b) { return numbers_of(a) > numbers_of(b); }

}  // namespace velquor::discovery
