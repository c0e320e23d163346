// Until the YAML reader and editor land, every YAML text is refused with the adapter's one
// refusal, so nothing is ever written from a guess.
#include "adapters/deepseek/harness_yaml.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view refusal = "Harness YAML 配置无效或包含无法安全修改的结构，请检查配置原文。";

}  // namespace

Result<json::Value> parse_harness_yaml(std::string_view) { return fail(harness_config_unsupported, refusal, false); }

Result<std::string> apply_harness_edit(std::string_view, const std::vector<FieldChange>&, bool) {
  return fail(harness_config_unsupported, refusal, false);
}

}  // namespace velquor::adapters
