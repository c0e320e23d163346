/*
 * Turns each target file as read into the text it is to hold for the site profile, choosing the
 * path by agent. Codex's auth.json is replaced whole, and DeepSeek Harness and Claude Desktop
 * files go to their own patchers. Every other file runs through plan_config_file, which chains the
 * agent patch, Codex's catalog step and the advanced settings on one evolving text.
 * plan_profile_targets calls plan_target once per target with its index and stops at the first
 * error. Each result pairs the file as read with the planned text under an empty stamp, plus the
 * format and the reported field changes.
 */
#include "adapters/claude_desktop/library_adapter.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "adapters/patches/harness_plan.hpp"
#include "adapters/targets/advanced_settings.hpp"
#include "adapters/targets/profile_targets.hpp"
#include "core/json/writer.hpp"
#include "core/paths/path_rules.hpp"

namespace velquor::adapters {
namespace {

// Claude Desktop's first four targets are its file group; later ones are carried unchanged.
constexpr std::size_t claude_desktop_planned_targets = 4;

// A path with no last component never matches, since the empty optional compares unequal to any
// name.
bool file_named(const RawFile& file, std::string_view name) { return path_file_name(file.path) == name; }

// The text a missing file is planned from: empty for TOML, an empty JSON array for WorkBuddy, and
// an empty object otherwise.
std::string starting_text(AgentId agent, std::string_view format) {
  if (format == "toml") return "";
  return agent == AgentId::workbuddy ? "[]" : "{}";
}

// Each step reads the previous step's text, and the change lists are concatenated in step order:
// the agent or Codex site patch, then the catalog, then the advanced settings.
Result<PlannedText> plan_config_file(AgentId agent, std::string_view text, std::string_view format, std::string_view key,
                                     std::string_view model, std::uint64_t opencode_major,
                                     const std::optional<CodexCatalogContext>& codex_catalog,
                                     const json::Object& advanced) {
  // Without a catalog context the default provider id is used and catalog_path stays empty, so the
  // combined Codex step plans no catalog.
  const std::string_view provider_id = codex_catalog ? std::string_view(codex_catalog->provider_id) : default_codex_provider_id;
  PlannedText planned;
  if (agent == AgentId::codex && format == "toml") {
    // Both Codex steps on one parse of the file.
    std::optional<std::string_view> catalog_path;
    if (codex_catalog) catalog_path = codex_catalog->catalog_path;
    planned = TRY(plan_codex_site_config(text, key, model, provider_id, catalog_path));
  } else {
    planned = TRY(plan_agent_config(agent, text, format, key, model, opencode_major, provider_id));
    // A non-TOML Codex file takes the catalog step as a separate pass over the text the agent
    // patch produced.
    if (agent == AgentId::codex && codex_catalog) {
      PlannedText catalog = TRY(plan_codex_config(planned.text, codex_catalog->catalog_path, provider_id));
      planned.text = std::move(catalog.text);
      planned.changes.insert(planned.changes.end(), catalog.changes.begin(), catalog.changes.end());
    }
  }
  // The advanced settings run last for every agent that reaches here, so they see the final text
  // of the earlier steps.
  PlannedText settings = TRY(plan_advanced_settings(agent, planned.text, format, advanced));
  planned.text = std::move(settings.text);
  planned.changes.insert(planned.changes.end(), settings.changes.begin(), settings.changes.end());
  return planned;
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
  return paths::file_name(paths::native_path_style(), path);
}

// Worked cases: "config.toml" gives toml, "a.yml" gives yaml, ".env" gives json because its only
// dot leads, and "x.TOML" gives json because the comparison is case-sensitive.
std::string format_for_path(std::string_view path) {
  const std::optional<std::string_view> name = path_file_name(path);
  if (!name) return "json";
  const std::size_t dot = name->rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return "json";
  const std::string_view extension = name->substr(dot + 1);
  if (extension == "toml") return "toml";
  if (extension == "yml" || extension == "yaml") return "yaml";
  if (extension == "jsonc") return "jsonc";
  return "json";
}

// The JSON is assembled by hand; write_string appends the key as a JSON string literal between the
// two fixed members.
std::string codex_auth_document(std::string_view key) {
  std::string text = "{\n  \"OPENAI_API_KEY\": ";
  json::write_string(text, key);
  text += ",\n  \"auth_mode\": \"apikey\"\n}\n";
  return text;
}

Result<AppliedFile> plan_target(AgentId agent, const RawFile& target, std::size_t position, std::string_view key,
                                std::string_view model, std::uint64_t opencode_major,
                                const std::optional<CodexCatalogContext>& codex_catalog, const json::Object& advanced) {
  // Carried targets come back with before equal to after and no changes, which is the shape the
  // revert treats as untouched.
  if (agent == AgentId::claude_desktop && position >= claude_desktop_planned_targets) {
    return AppliedFile{target, target, "json", {}};
  }
  // OpenCode's opencode.json is JSON with comments to OpenCode, and so to the plan and the revert.
  const std::string format = agent_file_format(agent, format_for_path(target.path));
  PlannedText planned;
  // The file is replaced whatever it held, so a missing or malformed auth.json still plans. No
  // field changes are recorded, which sends the revert to its whole-document comparison.
  if (agent == AgentId::codex && file_named(target, "auth.json")) {
    planned.text = codex_auth_document(key);
  } else if (agent == AgentId::deepseek_harness) {
    const bool is_credentials = file_named(target, ".credentials.yaml");
    // A missing credentials file starts as an empty object, and any other Harness file as an empty
    // array.
    const std::string text = target.text ? *target.text : (is_credentials ? "{}" : "[]");
    planned = TRY(patch_harness_provider(text, is_credentials, key, model));
  } else if (agent == AgentId::claude_desktop) {
    planned = TRY(plan_claude_desktop_file(target.text ? *target.text : "{}", target.path, key, model));
  } else {
    const std::string text = target.text ? *target.text : starting_text(agent, format);
    planned = TRY(plan_config_file(agent, text, format, key, model, opencode_major, codex_catalog, advanced));
  }
  // after keeps the target's path, so the revert can match the current file to this record by
  // path.
  return AppliedFile{target, RawFile{target.path, std::move(planned.text), ""}, format, std::move(planned.changes)};
}

Result<std::vector<AppliedFile>> plan_profile_targets(AgentId agent, const std::vector<RawFile>& targets,
                                                      std::string_view key, std::string_view model,
                                                      std::uint64_t opencode_major,
                                                      const std::optional<CodexCatalogContext>& codex_catalog,
                                                      const json::Object& advanced) {
  std::vector<AppliedFile> plan;
  plan.reserve(targets.size());
  // The index becomes the position, which only Claude Desktop uses. The first failing target
  // returns its error through TRY and discards the entries already planned.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    plan.push_back(TRY(plan_target(agent, targets[i], i, key, model, opencode_major, codex_catalog, advanced)));
  }
  return plan;
}

}  // namespace velquor::adapters
