/*
 * Plans the new text of each agent target for a key and model, and reverses a recorded switch file
 * by file. Planning picks the writer by agent and file name and records before text, after text,
 * format and field changes for each file. Reverting uses that record to restore the prior text.
 * When the file was edited since the switch, it either replays the field changes backwards or
 * accepts a document that parses equal to what was written. Catalog filtering and advanced-setting
 * checks are also kept here.
 */
#include "application/profiles/pending_adapters.hpp"

#include "adapters/claude_desktop/library_adapter.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "application/profiles/site_connection.hpp"
#include "application/profiles/target_files.hpp"
#include "core/json/writer.hpp"
#include "core/paths/path_rules.hpp"

namespace velquor::profiles {

namespace {

using profile_store::AppliedFile;

// The file name in the native path style, or empty when the path has none.
std::string_view name_of(std::string_view path) {
  return paths::file_name(paths::native_path_style(), path).value_or("");
}

// The key is written as an escaped JSON string. The whole file is replaced, so nothing else from
// the old auth.json is kept.
std::string codex_auth_document(std::string_view key) {
  std::string text = "{\n  \"OPENAI_API_KEY\": ";
  json::write_string(text, key);
  text += ",\n  \"auth_mode\": \"apikey\"\n}\n";
  return text;
}

// Used only when the target does not exist yet. Claude Desktop always starts from "{}", TOML from
// empty text, WorkBuddy from "[]" (its list may be the root array), and the rest from "{}".
std::string starting_text(AgentId agent, std::string_view format) {
  if (agent == AgentId::claude_desktop) return "{}";
  if (format == "toml") return "";
  return agent == AgentId::workbuddy ? "[]" : "{}";
}

Result<AppliedFile> plan_target(AgentId agent, const RawFile& target, std::size_t position, std::string_view key,
                                std::string_view model, std::uint64_t opencode_major,
                                const std::optional<CodexCatalogContext>& codex) {
  AppliedFile planned;
  planned.before = target;
  planned.after.path = target.path;
  // Claude Desktop targets from position 4 on are recorded untouched with no changes, so a revert
  // leaves them as they are.
  if (agent == AgentId::claude_desktop && position >= 4) {
    planned.after = target;
    planned.format = "json";
    return planned;
  }
  planned.format = format_for_path(target.path);
  const std::string text = target.text ? *target.text : starting_text(agent, planned.format);
  // auth.json is replaced whole with no change list. A revert then restores it only when the file
  // still matches what was written, exactly or once parsed.
  if (agent == AgentId::codex && name_of(target.path) == "auth.json") {
    planned.after.text = codex_auth_document(key);
    return planned;
  }
  if (agent == AgentId::deepseek_harness) {
    const bool credentials = name_of(target.path) == ".credentials.yaml";
    // Missing Harness files start from "{}" for the credentials file and "[]" otherwise, not from
    // starting_text.
    auto patched = TRY(patch_harness_provider(target.text ? *target.text : (credentials ? "{}" : "[]"), credentials,
                                              key, model));
    planned.after.text = std::move(patched.text);
    planned.changes = std::move(patched.changes);
    return planned;
  }
  if (agent == AgentId::claude_desktop) {
    auto result = TRY(adapters::plan_claude_desktop_file(text, target.path, key, model));
    planned.after.text = std::move(result.text);
    planned.changes = std::move(result.changes);
    return planned;
  }
  // Empty when no Codex catalog context is given.
  const std::string provider = codex ? codex->provider_id : std::string();
  auto first = TRY(adapters::plan_agent_config(agent, text, planned.format, key, model,
                                               opencode_major, provider));
  planned.changes = std::move(first.changes);
  std::string result = std::move(first.text);
  // The catalog pass works on the first pass's output, and its changes are appended after the
  // first pass's, so the recorded list covers both.
  if (agent == AgentId::codex && codex) {
    auto second = TRY(adapters::plan_codex_config(result, codex->catalog_path, provider));
    planned.changes.insert(planned.changes.end(), second.changes.begin(), second.changes.end());
    result = std::move(second.text);
  }
  planned.after.text = std::move(result);
  return planned;
}

Result<RawFile> revert_applied_file(AgentId agent, const RawFile& current, const AppliedFile& applied,
                                    std::size_t position) {
  // A path mismatch means the recorded entry belongs to another file.
  if (!same_path(current.path, applied.after.path)) return fail(profile_conflict());
  RawFile result = current;
  // Entries the switch left untouched keep the current file. The one exception is a late-position
  // Claude Desktop file that has since disappeared, which gets its recorded before state back.
  if (applied.changes.empty() && applied.before.text == applied.after.text) {
    if (agent == AgentId::claude_desktop && position >= 4 && !current.text) return applied.before;
    return result;
  }
  // The file is gone: that is a conflict if the switch had written it, and the recorded before
  // text otherwise.
  if (!current.text) {
    if (applied.after.text) return fail(profile_conflict());
    result.text = applied.before.text;
    return result;
  }
  // Untouched since the switch, so the exact before text comes back.
  if (current.text == applied.after.text) {
    result.text = applied.before.text;
    return result;
  }
  // Edited since: only the recorded field changes are undone, keeping the user's other edits.
  if (!applied.changes.empty()) {
    result.text = TRY(adapters::apply_field_changes(*current.text, applied.format, applied.changes, true));
    return result;
  }
  // A whole-file write with no change list is undone only when the current document parses equal
  // to what was written, so formatting-only edits still allow it.
  if (!applied.after.text) return fail(profile_conflict());
  const json::Value now = TRY(adapters::parse_config_document(*current.text, applied.format));
  const json::Value written = TRY(adapters::parse_config_document(*applied.after.text, applied.format));
  if (!(now == written)) return fail(profile_conflict());
  result.text = applied.before.text;
  return result;
}

}  // namespace

// The first failing target aborts the whole plan. Each target's index is passed on for the
// position-based rules above.
Result<std::vector<AppliedFile>> plan_profile_targets(AgentId agent, const std::vector<RawFile>& targets,
                                                      std::string_view key, std::string_view model,
                                                      std::uint64_t opencode_major,
                                                      const std::optional<CodexCatalogContext>& codex_catalog,
                                                      const json::Object&) {
  std::vector<AppliedFile> plan;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    plan.push_back(TRY(plan_target(agent, targets[i], i, key, model, opencode_major, codex_catalog)));
  }
  return plan;
}

Result<std::vector<RawFile>> revert_applied_files(AgentId agent, const std::vector<RawFile>& current,
                                                  const std::vector<AppliedFile>& applied, bool) {
  std::vector<RawFile> reverted;
  // Files are paired by index up to the shorter list; extra entries on either side are ignored.
  for (std::size_t i = 0; i < current.size() && i < applied.size(); ++i) {
    reverted.push_back(TRY(revert_applied_file(agent, current[i], applied[i], i)));
  }
  return reverted;
}

// Works on a copy. Entries whose norrow_custom_model is true are dropped, and every other entry
// must have a non-empty string slug. A boolean use_responses_lite is forced to false. An empty
// result fails. Example: [{norrow_custom_model: true}, {slug: "a"}] keeps only the second entry.
Result<std::string> generate_codex_model_catalog(const json::Value& catalog, std::string_view, std::string_view) {
  const auto invalid = [] { return fail("CODEX_CATALOG_INVALID", "Codex 模型定义无效，原配置未修改。", false); };
  json::Value copy = catalog;
  json::Value* models = copy.find("models");
  if (models == nullptr || !models->is_array()) return invalid();
  json::Array kept;
  for (json::Value& entry : models->as_array()) {
    const json::Value* marker = entry.find("norrow_custom_model");
    if (marker != nullptr && marker->is_bool() && marker->as_bool()) continue;
    const json::Value* slug = entry.find("slug");
    if (slug == nullptr || !slug->is_string() || slug->as_string().empty()) return invalid();
    if (json::Value* lite = entry.find("use_responses_lite"); lite != nullptr && lite->is_bool()) *lite = false;
    kept.push_back(std::move(entry));
  }
  if (kept.empty()) return invalid();
  *models = json::Value(std::move(kept));
  return json::to_pretty(copy);
}

json::Object advanced_setting_keys(AgentId, const json::Value&) { return {}; }

// Only Codex's use_official_account with a boolean value passes; any other key fails, and an empty
// object passes.
Status validate_advanced_settings(AgentId agent, const json::Object& advanced) {
  for (const auto& [key, value] : advanced) {
    if (agent == AgentId::codex && key == "use_official_account" && value.is_bool()) continue;
    return fail("INPUT_INVALID", "高级设置的字段或值无效。", false);
  }
  return {};
}

Result<adapters::PlannedText> patch_harness_provider(std::string_view, bool, std::string_view, std::string_view) {
  return fail("HARNESS_CONFIG_UNSUPPORTED", "Harness YAML 配置无效或包含无法安全修改的结构，请检查配置原文。", false);
}

Result<adapters::PlannedText> plan_advanced_settings(AgentId, std::string_view text, std::string_view,
                                                     const json::Object&) {
  return adapters::PlannedText{std::string(text), {}};
}

}  // namespace velquor::profiles
