/*
 * Validates a settings patch field by field and merges it into a copy of the current document.
 * Each check returns early through TRY or fail, so the first refusal is the answer and the current
 * document is never touched. Base URLs and model names are trimmed of Unicode white space; the URL
 * is also checked for plain HTTPS with no credentials, query or fragment, and is stored as typed
 * minus trailing slashes. The revision advances last, only when every field has passed.
 */
#include "infrastructure/settings_store/settings_patch.hpp"

#include <array>
#include <string_view>

#include "core/text/unicode.hpp"
#include "core/url/as_written.hpp"
#include "core/url/url.hpp"
#include "infrastructure/settings_store/settings_document.hpp"
#include "infrastructure/settings_store/settings_errors.hpp"

namespace velquor::settings_store {
namespace {

constexpr std::size_t max_base_url_bytes = 2048;
constexpr std::size_t max_model_bytes = 200;

// lastRoute must equal one of these byte for byte; no trimming or case folding is applied.
constexpr std::array<std::string_view, 8> known_routes = {
    "/home",          "/settings",          "/agents/codex",          "/agents/opencode",
    "/agents/workbuddy", "/agents/claude-code", "/agents/claude-desktop", "/agents/deepseek-harness"};

AppError invalid_base_url() { return make_app_error("INPUT_INVALID", "请输入有效的 HTTPS 调用地址。", false); }

AppError base_url_not_plain_https() {
  return make_app_error("INPUT_INVALID", "调用地址必须为 HTTPS，且不能包含用户名、密码、查询参数或片段。", false);
}

// The first four failures below give the general invalid-address error; a non-HTTPS scheme, an
// empty host, credentials, a query, a fragment or more than 2048 bytes give the plain-HTTPS error.
Result<std::string> check_base_url(std::string_view given) {
  const std::string_view trimmed = text::trim_unicode_white_space(given);
  // The text is stored as typed and read later by other programs, so the URL reader's quiet
  // repairs (tabs and line breaks dropped, a backslash read as "/", a missing "//", characters
  // mapped out of the host) would let it mean something else there; such text is no address.
  if (!url::holds_only_address_characters(trimmed)) return fail(invalid_base_url());
  const auto parsed = url::parse_absolute(trimmed);
  if (!parsed) return fail(invalid_base_url());
  // The length limit is on the trimmed text as typed, not on the parser's normalised form.
  if (trimmed.size() > max_base_url_bytes || parsed->scheme != "https" || !parsed->host || parsed->host->empty() ||
      !parsed->username.empty() || !parsed->password.empty() || parsed->query || parsed->fragment) {
    return fail(base_url_not_plain_https());
  }
  if (!url::shows_its_host(trimmed, *parsed)) return fail(invalid_base_url());
  // Stored as typed, not in the reader's normalised form, only without trailing slashes.
  std::string_view stored = trimmed;
  while (!stored.empty() && stored.back() == '/') stored.remove_suffix(1);
  return std::string(stored);
}

Result<std::string> check_model(std::string_view given) {
  const std::string_view trimmed = text::trim_unicode_white_space(given);
  // Lengths are counted in bytes of the trimmed text, so a name of multi-byte characters reaches
  // the limit sooner.
  if (trimmed.empty() || trimmed.size() > max_model_bytes || text::contains_white_space_or_control(trimmed)) {
    return fail("INPUT_INVALID", "模型名称须为 1–200 字符，不能包含空白或控制字符。", false);
  }
  return std::string(trimmed);
}

bool is_known_route(std::string_view route) {
  for (const auto known : known_routes) {
    if (known == route) return true;
  }
  return false;
}

}  // namespace

Result<contract::Settings> apply_settings_patch(const contract::Settings& current, contract::SettingsPatch patch) {
  contract::Settings next = current;
  if (patch.scan_on_startup) next.scan_on_startup = *patch.scan_on_startup;
  if (patch.inference_base_url) next.inference_base_url = TRY(check_base_url(*patch.inference_base_url));
  if (patch.default_model) next.default_model = TRY(check_model(*patch.default_model));
  if (patch.remember_page) next.remember_page = *patch.remember_page;
  if (patch.locale) {
    // Only these two exact texts are accepted.
    if (*patch.locale != "zh-CN" && *patch.locale != "en") return fail("INPUT_INVALID", "请选择英语或简体中文。", false);
    next.locale = std::move(*patch.locale);
  }
  if (patch.last_route) {
    if (!is_known_route(*patch.last_route)) return fail("INPUT_INVALID", "页面地址无效。", false);
    next.last_route = std::move(*patch.last_route);
  }
  // With remember_page off the route is reset even when the same patch supplied a valid one; the
  // route was still checked above.
  if (!next.remember_page) next.last_route = "/home";
  // Checked before the increment, so the revision never passes largest_revision; revision 5
  // becomes 6.
  if (current.revision >= largest_revision) return fail(settings_unavailable());
  next.revision = current.revision + 1;
  return next;
}

}  // namespace velquor::settings_store
