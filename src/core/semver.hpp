#pragma once
// Semantic versions by SemVer 2.0.0: MAJOR.MINOR.PATCH, each a number without leading zeros that
// fits 64 bits, then an optional pre-release (-a.1) and build (+b.2) part. Nothing is trimmed and
// no leading "v" is accepted here; callers that allow one drop it first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"; empty when absent
  std::string build;        // without the "+"; empty when absent

  bool operator==(const SemVer&) const = default;
};

std::optional<SemVer> parse_semver(std::string_view text);

inline bool is_semantic_version(std::string_view text) { return parse_semver(text).has_value(); }

}  // namespace velquor
