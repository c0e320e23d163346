/*
 * Checks whether an agent has a newer published release than the installed one. check_cli_update
 * and check_harness_desktop_update choose a source URL and whether pre-releases count.
 * fetch_latest_version sends one GET and takes the version from a JSON body or from a feed's
 * "version: " line. compare_with_latest then parses both versions and ranks them. Every failing
 * step gives the same UPDATE_CHECK_FAILED error, except for the two desktop agents, which get
 * UPDATE_NATIVE_REQUIRED.
 */
#include "infrastructure/versions/latest_versions.hpp"

#include <algorithm>
#include <vector>

#include "build_settings.hpp"
#include "core/json/reader.hpp"
#include "core/semver.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "core/time/rfc3339.hpp"
#include "platform/clock.hpp"

namespace velquor::versions {
namespace {

using contract::AgentUpdateStatus;

// Any number of leading 'v' characters is stripped, so "v1.2.3" and "vv1.2.3" both parse as 1.2.3.
std::optional<SemVer> parse_release(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return parse_semver(text);
}

// An empty identifier, as between the dots of "1..2", is not a number here and is compared as
// alphanumeric.
bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Numbers of any length, by value.
int compare_numbers(std::string_view a, std::string_view b) {
  // Leading zeros are dropped but one digit is kept, so "000" becomes "0" and "007" becomes "7".
  const auto strip = [](std::string_view text) {
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    return text;
  };
  const std::string_view x = strip(a);
  const std::string_view y = strip(b);
  // After stripping, more digits means a larger value, so numbers of any length compare without
  // overflow. "10" against "9" gives 1 by length, and equal lengths compare as text, so "12"
  // against "19" gives -1.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

// Dot-separated identifiers one by one: numeric ones by value and below alphanumeric ones,
// alphanumeric ones in ASCII order, a list that another begins with below it. For build parts,
// equal numbers with more leading zeros rank higher.
std::vector<std::string_view> split_identifiers(std::string_view text) {
  std::vector<std::string_view> parts;
  // An empty pre-release or build becomes an empty list.
  if (text.empty()) return parts;
  while (true) {
    const std::size_t dot = text.find('.');
    // A trailing dot yields a final empty part, so "a." splits into "a" and "".
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

int compare_identifiers(std::string_view a, std::string_view b, bool leading_zeros_rank) {
  const auto xs = split_identifiers(a);
  const auto ys = split_identifiers(b);
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    const std::string_view x = xs[i];
    const std::string_view y = ys[i];
    const bool x_number = all_digits(x);
    const bool y_number = all_digits(y);
    int order = 0;
    if (x_number && y_number) {
      order = compare_numbers(x, y);
      if (order == 0 && leading_zeros_rank && x.size() != y.size()) order = x.size() < y.size() ? -1 : 1;
    } else if (x_number != y_number) {
      order = x_number ? -1 : 1;
    } else {
      order = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    if (order != 0) return order;
  }
  // When every shared part is equal, the shorter list ranks lower. "alpha" against "alpha.1" gives
  // -1.
  if (xs.size() == ys.size()) return 0;
  return xs.size() < ys.size() ? -1 : 1;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  // Major, minor and patch are compared as numbers first, so 1.10.0 ranks above 1.9.0.
  for (const auto& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A version without a pre-release outranks one with a pre-release, so 2.0.0 ranks above
  // 2.0.0-beta.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  if (int order = compare_identifiers(a.pre_release, b.pre_release, false); order != 0) return order;
  // Build metadata also decides the order here. An empty build ranks below any build, so 1.0.0+1
  // against 1.0.0 gives 1, and compare_with_latest reports current only when the builds match too.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_identifiers(a.build, b.build, true);
}

// The rest of the one line that begins with "version: ", trimmed.
std::optional<std::string> feed_version(std::string_view body) {
  // Invalid UTF-8 anywhere in the body rejects the whole feed.
  if (!text::is_valid_utf8(body)) return std::nullopt;
  std::optional<std::string> found;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    // The carriage return is removed so that CRLF feeds match too.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("version: ")) continue;
    // A second "version: " line makes the feed ambiguous, and nothing is returned.
    if (found) return std::nullopt;
    // Nine characters skip "version: ". An empty value is returned as an empty string and left to
    // parse_release to reject or accept.
    found = std::string(text::trim_unicode_white_space(line.substr(9)));
  }
  return found;
}

std::optional<std::string> json_version(std::string_view body) {
  const auto document = json::read(body);
  if (!document || !document->is_object()) return std::nullopt;
  const json::Value* version = document->find("version");
  // Only a string member counts, so a numeric "version" fails the check.
  if (version == nullptr || !version->is_string()) return std::nullopt;
  return version->as_string();
}

}  // namespace

ReleaseSources built_in_release_sources() {
  return ReleaseSources{std::string(build_settings::npm_registry_origin), std::string(build_settings::opencode_update_origin),
                        std::string(build_settings::harness_download_origin)};
}

http::ClientOptions ReleaseCheckServices::release_client_options() {
  http::ClientOptions options;
  // 1 << 20 is 1,048,576 bytes.
  options.body_limit = release_reply_limit;
  return options;
}

AppError update_check_failed() {
  return make_app_error("UPDATE_CHECK_FAILED", "无法获取官方最新版本，请检查网络后重试。", true);
}

Result<contract::AgentUpdateStatus> compare_with_latest(const std::optional<std::string>& installed,
                                                        std::string_view latest, bool accept_pre_release) {
  const auto newest = parse_release(latest);
  // The latest version is validated before the installed one is considered, so not_installed is
  // reported only when the published version is usable.
  if (!newest || (!accept_pre_release && !newest->pre_release.empty())) return fail(update_check_failed());
  // Nothing installed needs no parsing of an installed version.
  if (!installed) return AgentUpdateStatus::not_installed;
  const auto current = parse_release(*installed);
  if (!current) return fail(update_check_failed());
  const int order = compare_versions(*newest, *current);
  if (order > 0) return AgentUpdateStatus::available;
  // A negative order means the installed version ranks above the published one.
  return order == 0 ? AgentUpdateStatus::current : AgentUpdateStatus::local_newer;
}

Result<contract::AgentUpdateCheck> fetch_latest_version(const std::optional<std::string>& installed,
                                                        const std::string& source_url, bool accept_pre_release,
                                                        bool feed_text, const http::ClientOptions& client) {
  http::ClientOptions options = client;
  // A caller's options can lower the body limit but never raise it above release_reply_limit. For
  // example, min(8 MiB, 1 MiB) gives 1 MiB.
  options.body_limit = std::min(options.body_limit, release_reply_limit);
  const http::Request request{"GET", source_url, {{"User-Agent", "Velquor-version-check"}}, std::nullopt};
  const auto reply = http::Client(options).send(request);
  // An error status is a failed check even when its body names a version.
  if (!reply || (reply->head.status >= 400 && reply->head.status <= 599)) return fail(update_check_failed());
  // feed_text selects the line parser for the desktop feed; every other source is read as JSON.
  const auto latest = feed_text ? feed_version(reply->body) : json_version(reply->body);
  if (!latest) return fail(update_check_failed());
  const auto status = compare_with_latest(installed, *latest, accept_pre_release);
  if (!status) return fail(status.error());
  contract::AgentUpdateCheck check;
  check.current_version = installed;
  check.latest_version = *latest;
  check.status = *status;
  check.source_url = source_url;
  // Stamped after the reply has been read, so it records when the check finished.
  check.checked_at = time_text::check_time(platform::system_clocks().now());
  return check;
}

Result<contract::AgentUpdateCheck> check_cli_update(AgentId agent, const std::optional<std::string>& installed,
                                                    const ReleaseCheckServices& services) {
  const ReleaseSources& sources = services.sources;
  switch (agent) {
    case AgentId::workbuddy:
      return fail("UPDATE_NATIVE_REQUIRED", "请在 WorkBuddy 内检查版本更新。", false);
    case AgentId::claude_desktop:
      return fail("UPDATE_NATIVE_REQUIRED", "请在 Claude Desktop 内检查版本更新。", false);
    case AgentId::codex:
      return fetch_latest_version(installed, sources.npm_registry_origin + "/@openai/codex/latest", false, false,
                                  services.client);
    case AgentId::claude_code:
      return fetch_latest_version(installed, sources.npm_registry_origin + "/@anthropic-ai/claude-code/latest", false,
                                  false, services.client);
    case AgentId::opencode:
      return fetch_latest_version(installed, sources.opencode_update_origin + "/update/api/latest/cli/npm", false, false,
                                  services.client);
    case AgentId::deepseek_harness:
      return fetch_latest_version(installed, sources.npm_registry_origin + "/@deepseek-ai/dsh/latest", true, false,
                                  services.client);
  }
  // Reached only for a value outside the listed agents.
  return fail(update_check_failed());
}

Result<contract::AgentUpdateCheck> check_harness_desktop_update(const AgentEnvironment& env,
                                                                const std::optional<std::string>& installed,
                                                                const ReleaseCheckServices& services) {
  std::string path;
  // Only these two platform and architecture pairs have a feed; any other fails without sending a
  // request.
  if (env.os == "windows" && env.arch == "x86_64") {
    path = "/dsh-desk/feeds/win-x64/nightly.yml";
  } else if (env.os == "macos" && env.arch == "aarch64") {
    path = "/dsh-desk/feeds/mac-arm64/nightly-mac.yml";
  } else {
    return fail(update_check_failed());
  }
  // The desktop feed accepts pre-releases and is read as text.
  return fetch_latest_version(installed, services.sources.harness_download_origin + path, true, true, services.client);
}

}  // namespace velquor::versions
