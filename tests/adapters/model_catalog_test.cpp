/*
 * Exercises the model catalog generator. catalog_of builds a source catalog,
 * generate_codex_model_catalog merges a whitelist of extra model names into it, and models_of
 * reads the output back. The tests pin the model-name rules and the priority and marker given to
 * appended entries. They also cover the output formatting, regeneration from earlier output, and
 * the fixed errors for an unknown model or an unusable catalog.
 */
#include "adapters/codex_catalog/model_catalog.hpp"

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

using testing::value_of;

// Compared in full against the error for every unusable catalog below.
constexpr std::string_view catalog_invalid = "Codex 模型定义无效，原配置未修改。";

// Slugs run from gpt-5.0 up to gpt-5.(entries-1), each with use_responses_lite true, a number
// written as 1.0 and an empty array. extra is pasted verbatim after the last entry, so it must
// start with a comma when entries is non-zero.
json::Value catalog_of(int entries, std::string_view extra = "") {
  std::string text = R"({"fetched_at":"2026-01-01","models":[)";
  for (int i = 0; i < entries; ++i) {
    if (i > 0) text += ",";
    text += R"({"slug":"gpt-5.)" + std::to_string(i) + R"(","use_responses_lite":true,"z":1.0,"a":[]})";
  }
  text += extra;
  text += "]}";
  return value_of(text);
}

// Dereferences without checks, so use it only on text that generation already accepted.
json::Array models_of(const std::string& text) { return json::read(text)->find("models")->as_array(); }

// A prefix is stripped only when exactly one slash follows a non-empty prefix: "a.b/gpt-5" keeps
// its prefix while "my_org-1/m" loses it. The gpt test is case-sensitive and needs something after
// "gpt-".
TEST(ModelNames, ProviderPartAndGptRule) {
  EXPECT_EQ(strip_provider_prefix("openai/gpt-5"), "gpt-5");
  EXPECT_EQ(strip_provider_prefix("my_org-1/m"), "m");
  EXPECT_EQ(strip_provider_prefix("/gpt-5"), "/gpt-5");
  EXPECT_EQ(strip_provider_prefix("a.b/gpt-5"), "a.b/gpt-5");
  EXPECT_EQ(strip_provider_prefix("a/b/c"), "a/b/c");
  EXPECT_EQ(strip_provider_prefix("openai/"), "");
  EXPECT_TRUE(is_gpt_model("gpt-5"));
  EXPECT_TRUE(is_gpt_model("openai/gpt-5-codex"));
  EXPECT_FALSE(is_gpt_model("gpt-"));
  EXPECT_FALSE(is_gpt_model("openai/gpt-5/x"));
  EXPECT_FALSE(is_gpt_model("GPT-5"));
  EXPECT_FALSE(is_gpt_model("deepseek-v4"));
}

TEST(ModelCatalog, AppendsWhitelistedNamesWithPrioritiesAfterCodexsEntries) {
  const json::Value codex = catalog_of(12);
  // The whitelist holds two gpt names, a repeated deepseek-v4 and kimi-k3. Only deepseek-v4, once,
  // and kimi-k3 are appended, giving 12 + 2 = 14 entries.
  auto text = generate_codex_model_catalog(codex, "deepseek-v4", "deepseek-v4\ngpt-5.9\ngpt-5.1\nkimi-k3\ndeepseek-v4\n");
  ASSERT_TRUE(text) << text.error().message;
  const json::Array models = models_of(*text);
  ASSERT_EQ(models.size(), 14u);
  EXPECT_EQ(models[12].find("slug")->as_string(), "deepseek-v4");
  // Priorities follow 1000 plus the entry's index: 1012 at index 12 and 1013 at index 13.
  EXPECT_EQ(models[12].find("priority")->number_text(), "1012");
  EXPECT_EQ(models[13].find("slug")->as_string(), "kimi-k3");
  EXPECT_EQ(models[13].find("priority")->number_text(), "1013");
  EXPECT_EQ(*models[13].find("norrow_custom_model"), json::Value(true));
  EXPECT_EQ(testing::compact(*models[13].find("truncation_policy")), R"({"limit":10000,"mode":"tokens"})");
  // Every source entry comes out with use_responses_lite turned from true to false.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(*models[i].find("use_responses_lite"), json::Value(false));
  // Numbers keep their text, members come out sorted, no final line feed, the caller's value unchanged.
  EXPECT_NE(text->find("\"z\": 1.0"), std::string::npos);
  // "a" sorts before "slug", which shows that members are reordered.
  EXPECT_LT(text->find("\"a\": []"), text->find("\"slug\": \"gpt-5.0\""));
  EXPECT_EQ(text->back(), '}');
  EXPECT_EQ(text->substr(0, 4), "{\n  ");
  EXPECT_EQ(*codex.find("models")->as_array()[0].find("use_responses_lite"), json::Value(true));

  // Regenerating from the generated catalog gives the same text; a name taken off loses its entry.
  auto again = generate_codex_model_catalog(*json::read(*text), "deepseek-v4", "deepseek-v4\ngpt-5.9\ngpt-5.1\nkimi-k3\n");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *text);
  // Regenerating drops the entries appended before, so kimi-k3 moves to index 12 and takes
  // priority 1012.
  auto fewer = generate_codex_model_catalog(*json::read(*text), "kimi-k3", "kimi-k3");
  ASSERT_TRUE(fewer);
  const json::Array kept = models_of(*fewer);
  ASSERT_EQ(kept.size(), 13u);
  EXPECT_EQ(kept[12].find("slug")->as_string(), "kimi-k3");
  EXPECT_EQ(kept[12].find("priority")->number_text(), "1012");
}

TEST(ModelCatalog, KeepsEntriesWhoseMarkerIsNotTrueAndOtherLiteValues) {
  // "own" has the marker false and stays. "old" has it true and is not whitelisted, so it is
  // dropped, leaving gpt-5.0 and own.
  const json::Value codex = catalog_of(
      1, R"(,{"slug":"own","norrow_custom_model":false,"use_responses_lite":"yes"},{"slug":"old","norrow_custom_model":true})");
  auto text = generate_codex_model_catalog(codex, "gpt-5", "");
  ASSERT_TRUE(text);
  const json::Array models = models_of(*text);
  ASSERT_EQ(models.size(), 2u);
  // A non-boolean use_responses_lite is left as it was, unlike the true values in the previous
  // test.
  EXPECT_EQ(*models[1].find("use_responses_lite"), json::Value("yes"));
}

TEST(ModelCatalog, ChecksTheProfilesModel) {
  const json::Value codex = value_of(R"({"models":[{"slug":"abc"}]})");
  const AppError unknown =
      make_app_error("CODEX_MODEL_UNKNOWN", "此非 GPT 模型未登记，请将完整模型名称加入非 GPT 模型白名单。", true);
  EXPECT_TRUE(generate_codex_model_catalog(codex, "gpt-5", ""));
  EXPECT_TRUE(generate_codex_model_catalog(codex, "openai/gpt-5", ""));
  // abc-2 and vendor/abc-2 pass against the single catalog slug abc; "mine" passes only because it
  // is whitelisted.
  EXPECT_TRUE(generate_codex_model_catalog(codex, "abc-2", ""));
  EXPECT_TRUE(generate_codex_model_catalog(codex, "vendor/abc-2", ""));
  EXPECT_TRUE(generate_codex_model_catalog(codex, "mine", "mine"));
  EXPECT_EQ(generate_codex_model_catalog(codex, "gpt-", "").error(), unknown);
  EXPECT_EQ(generate_codex_model_catalog(codex, "xyz", "other").error(), unknown);
  // A whitelist name with a space is an input error, distinct from the unknown-model error.
  EXPECT_EQ(generate_codex_model_catalog(codex, "gpt-5", "bad name").error().code, "INPUT_INVALID");
}

TEST(ModelCatalog, RefusesCatalogsWithoutUsableEntries) {
  const char* invalid[] = {R"([])", R"({"models":{}})", R"({"models":[]})", R"({"models":[{"slug":""}]})",
                           R"({"models":[{"slug":"a"},{"name":"b"}]})", R"({"models":[{"slug":"a"},3]})",
                           R"({"models":[{"slug":"x","norrow_custom_model":true}]})"};
  for (const char* text : invalid) {
    auto result = generate_codex_model_catalog(value_of(text), "gpt-5", "");
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), make_app_error("CODEX_CATALOG_INVALID", catalog_invalid, true)) << text;
  }
}

}  // namespace
}  // namespace velquor::adapters
