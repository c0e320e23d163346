/*
 * Fills in the feed address, compares SemVer strings and turns a feed JSON document into an
 * optional Release. read_feed parses the body and compares its version with the running one
 * through compare_versions. Only when the feed's version is newer does it look up the platform
 * entry named "<target>-<arch>". Versions are compared by major, minor and patch as numbers, then
 * by their pre-release identifiers one at a time.
 */
#include "infrastructure/updates/update_feed.hpp"

#include <array>
#include <utility>

#include "core/json/reader.hpp"
#include "core/semver.hpp"
#include "core/text/ascii_case.hpp"
#include "core/url/url.hpp"

namespace velquor::updates {
namespace {

std::optional<SemVer> version_of(std::string_view text) {
  // Only one leading letter is stripped, so "v1.2.3" parses but "vv1.2.3" is passed on still
  // starting with "v".
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  return parse_semver(text);
}

bool is_number_text(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int compare_identifier(std::string_view left, std::string_view right) {
  const bool left_number = is_number_text(left);
  const bool right_number = is_number_text(right);
  if (left_number && right_number) {
    // Digit-only identifiers are compared by length first, then as text, so "9" ranks below "10"
    // because it is shorter.
    if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
    const int order = left.compare(right);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" comes before "alpha".
  if (left_number != right_number) return left_number ? -1 : 1;
  const int order = left.compare(right);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int compare_pre_release(std::string_view left, std::string_view right) {
  // A version without a pre-release ranks above one that has it, so "1.0.0" is above "1.0.0-rc.1".
  if (left.empty() || right.empty()) return left.empty() == right.empty() ? 0 : left.empty() ? 1 : -1;
  while (true) {
    const auto left_end = left.find('.');
    const auto right_end = right.find('.');
    if (const int order = compare_identifier(left.substr(0, left_end), right.substr(0, right_end)); order != 0) {
      return order;
    }
    if (left_end == std::string_view::npos || right_end == std::string_view::npos) {
      // When every shared identifier is equal, the shorter list ranks lower, so "alpha" is below
      // "alpha.1".
      return left_end == right_end ? 0 : left_end == std::string_view::npos ? -1 : 1;
    }
    left.remove_prefix(left_end + 1);
    right.remove_prefix(right_end + 1);
  }
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? &value->as_string() : nullptr;
}

}  // namespace

std::string expand_feed_placeholders(std::string_view address, const FeedVariables& variables) {
  const std::array<std::pair<std::string_view, const std::string*>, 4> names = {{
      {"current_version", &variables.current_version},
      {"target", &variables.target},
      {"arch", &variables.arch},
      {"bundle_type", &variables.bundle_type},
  }};
  std::string out;
  std::size_t i = 0;
  while (i < address.size()) {
    bool replaced = false;
    for (const auto& [name, value] : names) {
      for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"{{", "}}"},
                                        std::pair<std::string_view, std::string_view>{"%7B%7B", "%7D%7D"}}) {
        const std::size_t length = open.size() + name.size() + close.size();
        // A pattern that would run past the end of the address is skipped.
        if (i + length > address.size()) continue;
        const std::string_view candidate = address.substr(i, length);
        // The braces or their percent codes match in either case, but the name only exactly.
        // "%7b%7Btarget%7D%7d" becomes the target, while "{{Target}}" is copied as it stands.
        if (text::equal_ignoring_ascii_case(candidate.substr(0, open.size()), open) &&
            candidate.substr(open.size(), name.size()) == name &&
            text::equal_ignoring_ascii_case(candidate.substr(open.size() + name.size()), close)) {
          out += *value;
          i += length;
          replaced = true;
          break;
        }
      }
      if (replaced) break;
    }
    // Text that does not start a known placeholder is copied one character at a time, so unknown
    // placeholders stay in the result.
    if (!replaced) out += address[i++];
  }
  return out;
}

bool is_allowed_update_address(std::string_view address) {
  const auto parsed = url::parse_absolute(address);
  return parsed && parsed->scheme == "https" && parsed->host && !parsed->host->empty() && parsed->username.empty() &&
         parsed->password.empty() && !parsed->query && !parsed->fragment;
}

std::optional<int> compare_versions(std::string_view left, std::string_view right) {
  const auto a = version_of(left);
  const auto b = version_of(right);
  if (!a || !b) return std::nullopt;
  for (const auto& [x, y] : {std::pair{a->major, b->major}, std::pair{a->minor, b->minor},
                             std::pair{a->patch, b->patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // The pre-release comparison is reached only when major, minor and patch are all equal.
  return compare_pre_release(a->pre_release, b->pre_release);
}

UpdateResult<std::optional<Release>> read_feed(std::string_view body, const FeedVariables& variables) {
  // Duplicate keys are refused and nesting is capped at 16 levels.
  auto document = json::read(body, {.duplicates = json::DuplicateKeys::refuse, .max_depth = 16});
  if (!document || !document->is_object()) return update_failure("the feed is not a JSON object");
  const std::string* version = string_member(*document, "version");
  if (version == nullptr) return update_failure("the feed names no version");
  const auto order = compare_versions(*version, variables.current_version);
  if (!order) return update_failure("the feed's version is not a version");
  // An equal or older version returns no release before the platforms are read, so an old feed
  // that lacks this platform does not fail.
  if (*order <= 0) return std::optional<Release>{};

  Release release;
  release.version = *version;
  // A notes member that is not a string is treated as missing.
  if (const std::string* notes = string_member(*document, "notes")) release.notes = *notes;
  const json::Value* platforms = document->find("platforms");
  const json::Value* entry =
      platforms != nullptr && platforms->is_object() ? platforms->find(variables.target + "-" + variables.arch) : nullptr;
  if (entry == nullptr || !entry->is_object()) return update_failure("the release has nothing for this platform");
  const std::string* address = string_member(*entry, "url");
  const std::string* signature = string_member(*entry, "signature");
  if (address == nullptr || signature == nullptr) return update_failure("the release lacks its address or signature");
  release.url = *address;
  release.signature = *signature;
  return std::optional<Release>(std::move(release));
}

}  // namespace velquor::updates
