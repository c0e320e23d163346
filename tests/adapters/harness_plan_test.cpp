/*
 * Tests patch_harness_provider, which plans edits to a harness YAML patch file (a root sequence of
 * items found by id) or to a credentials file. It returns the new text together with FieldChanges
 * whose paths start with an item id. The cases cover an empty file getting both items, a file
 * already holding the wanted settings planning nothing, extra members surviving per-member writes,
 * a revert through apply_field_changes giving the original text back, inputs refused with the
 * harness-unsupported error, and the credentials file's version rule.
 */
#include <gtest/gtest.h>

#include "adapters/common/product_constants.hpp"
#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/harness_plan.hpp"
#include "test_support.hpp"

namespace velquor::adapters {
namespace {

// The secret passed to every plan; the missing-file test checks that it never reaches the patch
// file's text.
constexpr std::string_view key = "sk-velquor-test";

// Reduces changes to their paths so a test can check both which members were planned and the order
// they come in.
std::vector<KeyPath> paths_of(const std::vector<FieldChange>& changes) {
  std::vector<KeyPath> paths;
  for (const FieldChange& change : changes) paths.push_back(change.path);
  return paths;
}

// Builds a patch file that already holds the wanted settings for the model "gpt-5". extra_llm is
// appended inside the first item and extra_default after the second, so a test can add one stray
// member to either item.
std::string site_patch_file(std::string_view extra_llm = "", std::string_view extra_default = "") {
  // Config keys are in sorted order, the same order the planner writes in the missing-file test,
  // so a plan that changes nothing can be checked by exact text.
  return std::string("- id: llm-deepseek\n  config:\n    apiKeyEnv: NORROW_DEEPSEEK_API_KEY\n    baseURL: ") +
         std::string(product_api_origin) + "\n    models:\n      - id: gpt-5\n" + std::string(extra_llm) +
         "- id: agent-default-model\n  config:\n    model: gpt-5\n    provider: deepseek-official\n" +
         std::string(extra_default);
}

// Starting from an empty sequence, the model item is appended before the default-model item;
// neither existed, so the first change has no before value.
TEST(HarnessPlan, MissingPatchFileGetsBothItemsInOrder) {
  auto planned = patch_harness_provider("[]", false, key, "gpt-5");
  ASSERT_TRUE(planned) << planned.error().message;
  // Whole items are added, so each path is only the item's id, one step long.
  EXPECT_EQ(paths_of(planned->changes), (std::vector<KeyPath>{{"llm-deepseek"}, {"agent-default-model"}}));
  EXPECT_FALSE(planned->changes[0].before);
  // New items are written as flow text with keys sorted, "config" before "id", joined by ", "
  // inside the original brackets.
  EXPECT_EQ(planned->text,
            "[{\"config\":{\"apiKeyEnv\":\"NORROW_DEEPSEEK_API_KEY\",\"baseURL\":\"" + std::string(product_api_origin) +
                "\",\"models\":[{\"id\":\"gpt-5\"}]},\"id\":\"llm-deepseek\"}, "
                "{\"config\":{\"model\":\"gpt-5\",\"provider\":\"deepseek-official\"},\"id\":\"agent-default-model\"}]");
  EXPECT_EQ(planned->text.find(key), std::string::npos);  // the key goes only into the credentials file
}

// A file that already matches plans no change and comes back byte for byte; a single stray member
// is then the only thing planned.
TEST(HarnessPlan, FileThatHoldsTheSiteSettingsPlansNothing) {
  auto planned = patch_harness_provider(site_patch_file(), false, key, "gpt-5");
  ASSERT_TRUE(planned) << planned.error().message;
  EXPECT_TRUE(planned->changes.empty());
  EXPECT_EQ(planned->text, site_patch_file());

  // A disabled: true member on the model item is planned as one change to that key, rewritten in
  // place as false with every other line unchanged.
  auto disabled = patch_harness_provider(site_patch_file("  disabled: true\n"), false, key, "gpt-5");
  ASSERT_TRUE(disabled) << disabled.error().message;
  ASSERT_EQ(disabled->changes.size(), 1u);
  EXPECT_EQ(disabled->changes[0].path, (KeyPath{"llm-deepseek", "disabled"}));
  EXPECT_EQ(disabled->text, site_patch_file("  disabled: false\n"));
}

// The model item exists with other members, so only the wanted config keys are set one by one and
// timeout survives; models is replaced whole, dropping the old entry with its ctx.
TEST(HarnessPlan, ExtraConfigMembersStayAndWantedOnesAreWrittenOneByOne) {
  const std::string text = "- id: llm-deepseek\n  config:\n    timeout: 5\n    models:\n      - id: a\n        ctx: 1\n";
  auto planned = patch_harness_provider(text, false, key, "m1");
  ASSERT_TRUE(planned) << planned.error().message;
  // The default-model item is missing, so it comes last as one whole-item change after the three
  // member changes.
  EXPECT_EQ(paths_of(planned->changes),
            (std::vector<KeyPath>{{"llm-deepseek", "config", "apiKeyEnv"},
                                  {"llm-deepseek", "config", "baseURL"},
                                  {"llm-deepseek", "config", "models"},
                                  {"agent-default-model"}}));
  // Reads the result back to confirm that timeout kept its number and that models holds only the
  // entry for "m1".
  const json::Value result = *parse_harness_yaml(planned->text);
  const json::Value* config = find_harness_item(result, "llm-deepseek")->find("config");
  EXPECT_EQ(config->find("timeout")->number_text(), "5");
  EXPECT_EQ(testing::compact(*config->find("models")), R"([{"id":"m1"}])");

  // Back again: the earlier values return, the appended item goes.
  auto reverted = apply_field_changes(planned->text, "yaml", planned->changes, true);
  ASSERT_TRUE(reverted) << reverted.error().message;
  EXPECT_EQ(*parse_harness_yaml(*reverted), *parse_harness_yaml(text));
  // The restored models value is written as one flow line rather than its original block form, so
  // only the parsed value above matches the input; this line pins the exact text.
  EXPECT_EQ(*reverted, "- id: llm-deepseek\n  config:\n    timeout: 5\n    models: [{\"ctx\":1,\"id\":\"a\"}]\n");
}

// Reverting must delete the config mapping the plan created rather than leave an empty one, so the
// text, note member included, comes back exactly.
TEST(HarnessPlan, RevertRemovesAnEmptiedConfig) {
  const std::string text = "- id: agent-default-model\n  note: kept\n";
  auto planned = patch_harness_provider(text, false, key, "m1");
  ASSERT_TRUE(planned) << planned.error().message;
  auto reverted = apply_field_changes(planned->text, "yaml", planned->changes, true);
  ASSERT_TRUE(reverted) << reverted.error().message;
  EXPECT_EQ(*reverted, text);
}

// Each text fails with the same error: a repeated id, a tag on or inside a config the plan would
// write, an empty config, a config that is a sequence, a mapping root instead of a sequence, or a
// merge key.
TEST(HarnessPlan, RefusesWhatItCannotEditSafely) {
  const char* refused[] = {
      "- id: llm-deepseek\n- id: llm-deepseek\n",
      "- id: llm-deepseek\n  config:\n    baseURL: !env BASE\n",
      "- id: llm-deepseek\n  config: !cfg {}\n",
      "- id: llm-deepseek\n  config:\n",
      "- id: agent-default-model\n  config: [1]\n",
      "llm-deepseek: {}\n",
      "- a: &x {b: 1}\n  c:\n    <<: *x\n",
  };
  for (const char* text : refused) {
    auto planned = patch_harness_provider(text, false, key, "m");
    ASSERT_FALSE(planned) << text;
    EXPECT_EQ(planned.error(), harness_unsupported_error()) << text;
  }
  // Two items with the same id are refused even when both already hold the wanted values.
  EXPECT_FALSE(patch_harness_provider(site_patch_file() + site_patch_file(), false, key, "gpt-5"));
  // A tagged value elsewhere is read and left alone.
  auto tagged = patch_harness_provider("- id: other\n  config:\n    token: !env TOKEN\n", false, key, "m");
  ASSERT_TRUE(tagged) << tagged.error().message;
  // The first 43 bytes are the untouched other item up to the end of its tagged token, so the
  // items the plan appends after it do not affect the check.
  EXPECT_EQ(tagged->text.substr(0, 43), "- id: other\n  config:\n    token: !env TOKEN");
}

// For the credentials file the plan writes version 1 when it is missing, and the key under refs
// with the same environment name the patch file's apiKeyEnv holds.
TEST(HarnessPlan, CredentialsFile) {
  auto missing = patch_harness_provider("{}", true, key, "m");
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(paths_of(missing->changes), (std::vector<KeyPath>{{"version"}, {"refs", "NORROW_DEEPSEEK_API_KEY"}}));
  // An empty flow root gets both members inside its braces, in the planned order.
  EXPECT_EQ(missing->text, "{version: 1, refs: {NORROW_DEEPSEEK_API_KEY: \"sk-velquor-test\"}}");

  // An existing version 1 is left alone, and refs is appended after the last block key as a flow
  // mapping.
  auto present = patch_harness_provider("version: 1\nrecords: []\n", true, key, "m");
  ASSERT_TRUE(present);
  EXPECT_EQ(paths_of(present->changes), (std::vector<KeyPath>{{"refs", "NORROW_DEEPSEEK_API_KEY"}}));
  EXPECT_EQ(present->text, "version: 1\nrecords: []\nrefs: {NORROW_DEEPSEEK_API_KEY: \"sk-velquor-test\"}\n");

  // Refused: any version other than the plain integer 1 (2, a float, a quoted string, a tagged
  // value), a non-empty mapping without version, and a sequence root.
  for (const char* text : {"version: 2\n", "version: 1.0\n", "version: '1'\n", "other: 1\n", "- 1\n", "version: !v 1\n"}) {
    auto refused = patch_harness_provider(text, true, key, "m");
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().code, "HARNESS_CONFIG_UNSUPPORTED") << text;
  }
}

}  // namespace
}  // namespace velquor::adapters
