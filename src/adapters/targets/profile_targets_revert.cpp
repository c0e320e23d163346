/*
 * Computes, for each target, the file to write when leaving the site profile, from the file as it
 * is now and the AppliedFile recorded at the switch. A record that planned nothing keeps the
 * current file. A file still identical to the planned text gets back its text from before.
 * Otherwise the current document is parsed and the recorded field changes are undone, with Codex's
 * model paths taken over first when asked. Any case it cannot reconcile returns the same
 * profile_conflict error, and revert_applied_files stops at the first one.
 */
#include "adapters/common/error_codes.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "adapters/targets/profile_targets.hpp"
#include "core/paths/path_rules.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view changed_message = "本地配置或卡片已变化，请刷新后重新操作。未覆盖新的改动。";
constexpr std::size_t claude_desktop_planned_targets = 4;

AppError changed() { return make_app_error(profile_conflict, changed_message, true); }

// Path and stamp come from the current file; the text, where none means delete, comes from the
// file as first read.
RawFile restore(const RawFile& current, const AppliedFile& applied) {
  return RawFile{current.path, applied.before.text, current.stamp};
}

// Yields none both for an absent document and for a path that leads nowhere; a found value is
// copied out.
std::optional<json::Value> value_at(const std::optional<json::Value>& document, const KeyPath& path) {
  if (!document) return std::nullopt;
  const json::Value* found = walk_path(*document, path);
  if (found == nullptr) return std::nullopt;
  return *found;
}

// The model the user picked inside Codex while the site profile was active neither blocks the
// revert nor survives it: the change list is made to expect the current model and to write back
// the one of the user's own configuration.
Status take_over_model(std::vector<FieldChange>& changes, const AppliedFile& applied, const json::Value& current) {
  std::optional<json::Value> before;
  // A parse failure of either recorded text aborts the takeover, and with it the whole revert.
  if (applied.before.text) before = TRY(parse_config_document(*applied.before.text, applied.format));
  std::optional<json::Value> after;
  if (applied.after.text) after = TRY(parse_config_document(*applied.after.text, applied.format));

  // The top-level model is always taken over. profile = "work" in the planned text also adds
  // profiles.work.model, but only when profile is a string.
  std::vector<KeyPath> model_paths{{"model"}};
  if (after) {
    const json::Value* profile = after->find("profile");
    if (profile != nullptr && profile->is_string()) model_paths.push_back({"profiles", profile->as_string(), "model"});
  }
  for (const KeyPath& path : model_paths) {
    const std::optional<json::Value> now = value_at(current, path);
    bool listed = false;
    // A path the switch already changed is made to expect the value now in the file, so it matches
    // and the change's before value is written back.
    for (FieldChange& change : changes) {
      if (change.path != path) continue;
      change.after = now;
      listed = true;
      break;
    }
    if (listed) continue;
    std::optional<json::Value> original = value_at(before, path);
    // An untouched path whose value equals the original needs nothing. Otherwise a change from the
    // original, possibly none, to the current value is added so the revert writes the original
    // back.
    if (original == now) continue;
    changes.push_back(FieldChange{path, std::move(original), now});
  }
  return {};
}

}  // namespace

Result<RawFile> revert_applied_file(AgentId agent, const RawFile& current, const AppliedFile& applied,
                                    std::size_t position, bool codex_key_unchanged) {
  // A record for a different path means the target list no longer lines up with the plan.
  if (!paths::paths_equal(paths::native_path_style(), current.path, applied.after.path)) return tl::unexpected(changed());
  // The plan changed nothing, so the current file stays. The exception is a carried Claude Desktop
  // target deleted since, which gets its recorded file back.
  if (applied.changes.empty() && applied.before.text == applied.after.text) {
    if (agent == AgentId::claude_desktop && position >= claude_desktop_planned_targets && !current.text) {
      return applied.before;
    }
    return current;
  }
  // A missing file reverts only when the plan also left it missing; a planned file deleted since
  // then is a conflict.
  if (!current.text) {
    if (!applied.after.text) return restore(current, applied);
    return tl::unexpected(changed());
  }
  // When the bytes still equal the plan, nobody edited the file, so the pre-switch text is
  // restored whole.
  if (applied.after.text && *current.text == *applied.after.text) return restore(current, applied);

  const json::Value document = TRY(parse_config_document(*current.text, applied.format));
  // The flag is Codex-only; any file whose last component is config.toml then takes over the
  // model.
  const bool takes_over_model = codex_key_unchanged && path_file_name(current.path) == "config.toml";
  if (!applied.changes.empty() || takes_over_model) {
    std::vector<FieldChange> changes = applied.changes;
    if (takes_over_model) TRY(take_over_model(changes, applied, document));
    // Objects that were empty before the switch (an "env": {}, an empty [features]) stay.
    std::optional<json::Value> original;
    // A before text that no longer parses is passed as no original rather than failing the revert.
    if (applied.before.text) {
      if (auto parsed = parse_config_document(*applied.before.text, applied.format)) original = std::move(*parsed);
    }
    // The changes are undone on the current text, so edits to fields the switch never touched
    // survive.
    std::string reverted = TRY(apply_parsed_field_changes(*current.text, applied.format, document, changes, true,
                                                          original ? &*original : nullptr));
    return RawFile{current.path, std::move(reverted), current.stamp};
  }
  // Written whole (Codex's auth.json): re-indented or re-ordered by another program still
  // reverts; changed content does not.
  if (!applied.after.text) return tl::unexpected(changed());
  const json::Value written = TRY(parse_config_document(*applied.after.text, applied.format));
  // Parsed values are compared, so reordering or re-indenting passes while any changed member is a
  // conflict.
  if (written == document) return restore(current, applied);
  return tl::unexpected(changed());
}

Result<std::vector<RawFile>> revert_applied_files(AgentId agent, const std::vector<RawFile>& current,
                                                  const std::vector<AppliedFile>& applied, bool codex_key_unchanged) {
  // Lists of different lengths cannot be paired by position, so they are refused as a conflict.
  if (current.size() != applied.size()) return tl::unexpected(changed());
  std::vector<RawFile> files;
  files.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) {
    files.push_back(TRY(revert_applied_file(agent, current[i], applied[i], i, codex_key_unchanged)));
  }
  return files;
}

}  // namespace velquor::adapters
