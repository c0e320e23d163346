/*
 * Produces an agent's catalog text from a copy of the agent's own catalog.
 * generate_codex_model_catalog validates the whitelist and drops entries whose custom marker is
 * true. It then checks every remaining slug and refuses a model that is not GPT-named, not
 * whitelisted and not covered by a catalog slug. Finally it clears use_responses_lite on existing
 * entries, appends one custom_entry per non-GPT whitelist name that is not already a slug, and
 * pretty-prints the result.
 */
#include "adapters/codex_catalog/model_catalog.hpp"

#include <set>

#include "adapters/targets/advanced_settings.hpp"
#include "core/json/writer.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view catalog_invalid_code = "CODEX_CATALOG_INVALID";
constexpr std::string_view catalog_invalid_message = "Codex 模型定义无效，原配置未修改。";
constexpr std::string_view model_unknown_code = "CODEX_MODEL_UNKNOWN";
constexpr std::string_view model_unknown_message = "此非 GPT 模型未登记，请将完整模型名称加入非 GPT 模型白名单。";
constexpr std::string_view custom_marker = "norrow_custom_model";
constexpr std::string_view base_instructions =
    "You are Codex, a coding assistant. Help the user complete their task in the shared workspace. Use the "
    "available tools when needed, follow their schemas, and report results accurately.";

AppError catalog_invalid() { return make_app_error(catalog_invalid_code, catalog_invalid_message, true); }

bool is_true(const json::Value* value) { return value != nullptr && value->is_bool() && value->as_bool(); }

bool is_provider_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Dereferences without checks, so callers only pass entries already verified to hold a non-empty
// string slug.
const std::string& slug_of(const json::Value& entry) { return entry.find("slug")->as_string(); }

json::Value object_of(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object object;
  for (const auto& [key, value] : members) object.emplace(key, value);
  return json::Value(std::move(object));
}

// existing is the catalog size at append time. With three entries left, the first added name gets
// priority 1003 and the next gets 1004.
json::Value custom_entry(const std::string& name, std::size_t existing) {
  json::Array reasoning{object_of({{"effort", json::Value("none")},
                                   {"description", json::Value("Provider default; no extended reasoning")}})};
  return object_of({
      {"slug", json::Value(name)},
      {"display_name", json::Value(name)},
      {"description", json::Value(name)},
      {"default_reasoning_level", json::Value("none")},
      {"supported_reasoning_levels", json::Value(std::move(reasoning))},
      {"default_reasoning_summary", json::Value("none")},
      {"service_tiers", json::Value(json::Array{})},
      {"additional_speed_tiers", json::Value(json::Array{})},
      {"shell_type", json::Value("unified_exec")},
      {"visibility", json::Value("list")},
      {"supported_in_api", json::Value(true)},
      {"priority", json::Value::from_u64(1000 + existing)},
      {"base_instructions", json::Value(base_instructions)},
      {"apply_patch_tool_type", json::Value(nullptr)},
      {"input_modalities", json::Value(json::Array{json::Value("text")})},
      {"supports_search_tool", json::Value(false)},
      {"support_verbosity", json::Value(false)},
      {"use_responses_lite", json::Value(false)},
      {"experimental_supported_tools", json::Value(json::Array{})},
      {"truncation_policy", object_of({{"mode", json::Value("tokens")}, {"limit", json::Value::from_u64(10000)}})},
      {custom_marker.data(), json::Value(true)},
  });
}

// Accepts, in order, any GPT-named model, an exact whitelist name, or a model whose full or
// provider-stripped name starts with a catalog slug. So slug "o3" covers both "o3-pro" and
// "openai/o3-pro".
bool model_known(const json::Array& models, std::string_view model, const std::vector<std::string>& names) {
  if (is_gpt_model(model)) return true;
  for (const std::string& name : names) {
    if (name == model) return true;
  }
  const std::string_view stripped = strip_provider_prefix(model);
  for (const json::Value& entry : models) {
    const std::string& slug = slug_of(entry);
    if (model.substr(0, slug.size()) == slug || stripped.substr(0, slug.size()) == slug) return true;
  }
  return false;
}

}  // namespace

std::string_view strip_provider_prefix(std::string_view name) {
  const std::size_t slash = name.find('/');
  // "/x", "a/b/c" and "x" stay whole, and so does "open.ai/x", because '.' is not allowed in the
  // provider part.
  if (slash == std::string_view::npos || slash == 0 || name.find('/', slash + 1) != std::string_view::npos) return name;
  for (std::size_t i = 0; i < slash; ++i) {
    if (!is_provider_byte(name[i])) return name;
  }
  return name.substr(slash + 1);
}

bool is_gpt_model(std::string_view name) {
  const std::string_view bare = strip_provider_prefix(name);
  // The size check rejects a bare "gpt-". "openai/gpt-5" passes, but "gpt-5/x" does not, because
  // stripping leaves "x".
  return bare.size() > 4 && bare.substr(0, 4) == "gpt-" && bare.find('/') == std::string_view::npos;
}

Result<std::string> generate_codex_model_catalog(const json::Value& catalog, std::string_view model,
                                                 std::string_view whitelist) {
  const std::vector<std::string> names = TRY(validate_model_whitelist(whitelist));
  json::Value generated = catalog;
  json::Value* models_value = generated.is_object() ? generated.find("models") : nullptr;
  if (models_value == nullptr || !models_value->is_array()) return tl::unexpected(catalog_invalid());
  json::Array& models = models_value->as_array();
  // Removal happens before the emptiness and slug checks, so a catalog made only of earlier custom
  // entries is refused.
  std::erase_if(models, [](const json::Value& entry) { return is_true(entry.find(custom_marker)); });
  if (models.empty()) return tl::unexpected(catalog_invalid());
  for (const json::Value& entry : models) {
    const json::Value* slug = entry.find("slug");
    if (slug == nullptr || !slug->is_string() || slug->as_string().empty()) return tl::unexpected(catalog_invalid());
  }
  if (!model_known(models, model, names)) return fail(model_unknown_code, model_unknown_message, true);

  std::set<std::string, std::less<>> slugs;
  // Every existing slug is collected first, so whitelist names that match an existing entry are
  // skipped.
  for (json::Value& entry : models) {
    slugs.insert(slug_of(entry));
    json::Value* lite = entry.find("use_responses_lite");
    if (is_true(lite)) *lite = json::Value(false);
  }
  for (const std::string& name : names) {
    // Inserting each added name keeps a name repeated in the whitelist from being appended twice.
    if (is_gpt_model(name) || slugs.contains(name)) continue;
    models.push_back(custom_entry(name, models.size()));
    slugs.insert(name);
  }
  return json::to_pretty(generated);
}

}  // namespace velquor::adapters
