/*
 * Parses MAJOR.MINOR.PATCH[-pre][+build] into a SemVer. The build part is split off at the first
 * '+', then the pre-release at the first '-' of what remains. valid_identifiers checks both parts,
 * and parse_number checks each of the three core numbers; any failure yields nothing.
 */
#include "core/semver.hpp"

namespace velquor {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // An empty text, or one with a leading zero such as "01", is rejected; "0" alone passes.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Guards value * 10 + digit against passing UINT64_MAX. For value 1844674407370955161,
    // (UINT64_MAX - 6) / 10 is 1844674407370955160, so digit 6 is rejected, while digit 5 still
    // fits and gives 18446744073709551615.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; in a pre-release a numeric identifier
// has no leading zero.
bool valid_identifiers(std::string_view text, bool pre_release) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // The last identifier runs to the end of the text.
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches "a..b" and any leading or trailing dot.
    if (id.empty()) return false;
    bool numeric = true;
    for (char c : id) {
      if (!is_identifier_char(c)) return false;
      numeric = numeric && is_digit(c);
    }
    // Build identifiers may keep leading zeros ("+001"), but pre-release ones may not ("-01").
    if (pre_release && numeric && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  std::string_view core = text;
  std::string_view build;
  std::string_view pre;
  bool has_build = false;
  bool has_pre = false;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // The search runs only after the build is cut off, so "1.0.0+x-y" has build "x-y" and no
  // pre-release. "1.0.0-a-b" has pre-release "a-b".
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  if (has_build && !valid_identifiers(build, false)) return std::nullopt;
  // A bare trailing "-" or "+" leaves an empty part, which valid_identifiers rejects.
  if (has_pre && !valid_identifiers(pre, true)) return std::nullopt;

  const std::size_t first = core.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = core.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto major = parse_number(core.substr(0, first));
  const auto minor = parse_number(core.substr(first + 1, second - first - 1));
  const auto patch = parse_number(core.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  return SemVer{*major, *minor, *patch, std::string(pre), std::string(build)};
}

}  // namespace velquor
