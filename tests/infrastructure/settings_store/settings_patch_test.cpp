// The field checks of a settings change, in the order they run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/settings_store/settings_document.hpp"
#include "infrastructure/settings_store/settings_patch.hpp"

namespace velquor::settings_store {
namespace {

// The three refusal messages: an address that does not parse, an address that is not plain HTTPS,
// and a model name that is the wrong length or holds space or control characters.
const std::string bad_address = "请输入有效的 HTTPS 调用地址。";
const std::string not_plain_https = "调用地址必须为 HTTPS，且不能包含用户名、密码、查询参数或片段。";
const std::string bad_model = "模型名称须为 1–200 字符，不能包含空白或控制字符。";

// Applies a patch that sets only this field on top of the defaults, so any refusal comes from this
// field.
Result<contract::Settings> with_base_url(std::string url) {
  contract::SettingsPatch patch;
  patch.inference_base_url = std::move(url);
  return apply_settings_patch(default_settings(), std::move(patch));
}

Result<contract::Settings> with_model(std::string model) {
  contract::SettingsPatch patch;
  patch.default_model = std::move(model);
  return apply_settings_patch(default_settings(), std::move(patch));
}

// On success, returns "accepted: " plus the stored JSON so that a failed comparison shows what was
// kept. On failure, also checks that the error is INPUT_INVALID and not retryable.
std::string refusal(const Result<contract::Settings>& outcome) {
  if (outcome) return "accepted: " + settings_to_json(*outcome);
  EXPECT_EQ(outcome.error().code, "INPUT_INVALID");
  EXPECT_FALSE(outcome.error().retryable);
  return outcome.error().message;
}

TEST(SettingsPatchTest, BaseUrlIsStoredTrimmedAsTypedWithoutTrailingSlashes) {
  // Leading ASCII and ideographic spaces are trimmed and trailing slashes dropped, two in the
  // first case. Letter case, ports, an IPv6 literal and a trailing host dot are kept as typed.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {" \u3000https://gateway.example.com//  ", "https://gateway.example.com"},
      {"HTTPS://Gateway.Example.com/v1/", "HTTPS://Gateway.Example.com/v1"},
      {"https://[::1]:8443/api", "https://[::1]:8443/api"},
      {"https://xn--mnchen-3ya.de", "https://xn--mnchen-3ya.de"},
      // A domain written in Unicode is the host it shows, in any case.
      {"https://M\u00dcnchen.de/v1", "https://M\u00dcnchen.de/v1"},
      {"https://gateway.example.com.:443", "https://gateway.example.com.:443"},
      {"https://xn--gateway-.example/v1", "https://xn--gateway-.example/v1"},
  };
  for (const auto& [input, stored] : accepted) {
    auto outcome = with_base_url(input);
    ASSERT_TRUE(outcome.has_value()) << input << ": " << outcome.error();
    EXPECT_EQ(outcome->inference_base_url, stored);
  }
}

TEST(SettingsPatchTest, BaseUrlRefusals) {
  const std::string long_path(2048 - std::string("https://h.example/").size() + 1, 'a');
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"not a url", bad_address},
      {"", bad_address},
      {"https://", bad_address},
      {"https://exa mple.com", bad_address},
      {"https://h:99999", bad_address},
      // Inner controls: the URL reader would drop the tab and the line feed and store another address.
      {"https://gate\tway.example.com", bad_address},
      {"https://gateway.example.com/v\n1", bad_address},
      {"https://gateway.example.com/\x01", bad_address},
      {"http://gateway.example.com", not_plain_https},
      {"ftp://gateway.example.com", not_plain_https},
      {"mailto:someone@example.com", not_plain_https},
      {"https://user@gateway.example.com", not_plain_https},
      {"https://:secret@gateway.example.com", not_plain_https},
      {"https://gateway.example.com/?", not_plain_https},
      {"https://gateway.example.com/#", not_plain_https},
      {"https://gateway.example.com/?a=1", not_plain_https},
      {"https://h.example/" + long_path, not_plain_https},
  };
  // Each input must give exactly its own message, so the test also pins which of the two checks
  // catches it.
  for (const auto& [input, message] : refused) EXPECT_EQ(refusal(with_base_url(input)), message) << input;
  EXPECT_TRUE(with_base_url("https://h.example/" + long_path.substr(1)).has_value()) << "2048 bytes is the limit";
}

// Texts the URL reader repairs quietly: another reader of the stored text (the tools the address
// is written into) may take another host, so they are refused like inner control characters.
TEST(SettingsPatchTest, BaseUrlThatDoesNotReadAsWrittenIsRefused) {
  for (const std::string input : {
           "https://good.example\\@evil.example",  // read as host good.example, path "/@evil.example"
           "https:\\\\good.example/v1",
           "https://good.example\\v1",
           "https:good.example",
           "https:/good.example",
           "https:///good.example",
           "https://good.example/v 1",
           "https://good.example/v1\u00a0x",
           "https://go\u200bod.example",      // zero-width space
           "https://go\u00adod.example",      // soft hyphen
           "https://\uff47ood.example",       // full-width g
           "https://good\u3002example",       // ideographic full stop
           "https://%67ood.example",
           "https://0x7f.1",
           "https://[0:0::1]",
       }) {
    // Every one of these gets the bad-address message, including the scheme variants without "//".
    EXPECT_EQ(refusal(with_base_url(input)), bad_address) << input;
  }
}

TEST(SettingsPatchTest, ModelNameIsCountedInBytesAndRefusesSpaceAndControls) {
  // The limit counts bytes: 200 ASCII bytes are accepted and 201 refused.
  EXPECT_TRUE(with_model(std::string(200, 'm')).has_value());
  EXPECT_EQ(refusal(with_model(std::string(201, 'm'))), bad_model);
  std::string wide;
  // Each of these characters is three bytes in UTF-8, so 67 characters make 201 bytes and are
  // refused.
  for (int i = 0; i < 67; ++i) wide += "模";  // 201 bytes
  EXPECT_EQ(refusal(with_model(wide)), bad_model);
  // Empty, spaces only, an inner space, a no-break space, DEL and NEL (U+0085) are all refused; "
  // " is empty once trimmed.
  for (const std::string bad : {"", "   ", "gpt 5", "gpt\u00a05", "gpt\x7f", "gpt\u0085x"}) {
    EXPECT_EQ(refusal(with_model(bad)), bad_model) << bad;
  }
  // The leading spaces and trailing U+3000 are trimmed before the checks, so the name stored is
  // the trimmed one.
  auto trimmed = with_model("  claude-opus\u3000");
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->default_model, "claude-opus");
}

TEST(SettingsPatchTest, LocaleAndRouteAreExactTexts) {
  // A locale must match an accepted text exactly: a changed case, a leading space or another
  // language is refused.
  for (const std::string locale : {"zh-cn", " en", "EN", "fr"}) {
    contract::SettingsPatch patch;
    patch.locale = locale;
    EXPECT_EQ(refusal(apply_settings_patch(default_settings(), patch)), "请选择英语或简体中文。") << locale;
  }
  // A route must match a known page text exactly: a trailing slash, a missing leading slash or
  // capital letters are refused.
  for (const std::string route : {"/agents/claude_code", "/home/", "home", "/Settings"}) {
    contract::SettingsPatch patch;
    patch.last_route = route;
    EXPECT_EQ(refusal(apply_settings_patch(default_settings(), patch)), "页面地址无效。") << route;
  }
  contract::SettingsPatch good;
  good.locale = "zh-CN";
  good.last_route = "/agents/deepseek-harness";
  auto outcome = apply_settings_patch(default_settings(), good);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->locale, "zh-CN");
  EXPECT_EQ(outcome->last_route, "/agents/deepseek-harness");
}

// Every field is bad, so each reset shows the next check: base URL first, then model, then locale.
// The route is never reached here.
TEST(SettingsPatchTest, FirstFailingFieldInCheckOrderIsReported) {
  contract::SettingsPatch patch;
  patch.last_route = "/nowhere";
  patch.locale = "fr";
  patch.default_model = "";
  patch.inference_base_url = "http://h";
  EXPECT_EQ(refusal(apply_settings_patch(default_settings(), patch)), not_plain_https);
  patch.inference_base_url.reset();
  EXPECT_EQ(refusal(apply_settings_patch(default_settings(), patch)), bad_model);
  patch.default_model.reset();
  EXPECT_EQ(refusal(apply_settings_patch(default_settings(), patch)), "请选择英语或简体中文。");
}

// remember_page = false stores "/home" even though the same patch asks for "/settings".
TEST(SettingsPatchTest, ForgettingThePageResetsTheRouteAndEveryChangeCountsOnce) {
  contract::SettingsPatch patch;
  patch.remember_page = false;
  patch.last_route = "/settings";
  patch.scan_on_startup = false;
  auto current = default_settings();
  current.revision = 41;
  auto outcome = apply_settings_patch(current, patch);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->last_route, "/home");
  EXPECT_FALSE(outcome->remember_page);
  EXPECT_FALSE(outcome->scan_on_startup);
  // Three fields changed, and the revision still moves by one, from 41 to 42.
  EXPECT_EQ(outcome->revision, 42u);

  // With the page forgotten, a later route change is still stored as "/home".
  contract::SettingsPatch later;
  later.last_route = "/agents/codex";
  // The remember_page = false already stored keeps forcing "/home", even though this patch does
  // not set it.
  EXPECT_EQ(apply_settings_patch(*outcome, later)->last_route, "/home");
}

}  // namespace
}  // namespace velquor::settings_store
