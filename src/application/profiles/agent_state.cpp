/*
 * Loads one agent's profile state in a fixed order. It reads the stored record or a default and
 * rolls back a pending switch under the target locks, then forces Codex's use_official_account to
 * false. Next it reads the targets and adapts records made for older target layouts. It then
 * settles the saved-draft flag against the last applied files and copies the live connection into
 * the record unless a draft must survive. A recorded original list that no longer matches the
 * targets fails last.
 */
#include "application/profiles/agent_state.hpp"

#include "application/profiles/site_connection.hpp"
#include "application/profiles/switch_transaction.hpp"
#include "infrastructure/discovery/claude_desktop_locations.hpp"

namespace velquor::profiles {

namespace {

// Harness records written before the third target existed gain it, unchanged.
Status migrate_harness_layout(Stored& record, const std::vector<RawFile>& files) {
  // Acts only on the exact upgrade shape of two recorded originals and three current targets. Any
  // other shape is left for the path check in load_agent_state.
  if (!record.original || record.original->size() != 2 || files.size() != 3) return {};
  // The two recorded files must match the first two targets position by position. A mismatch means
  // the record belongs to other files, so it fails instead of being extended. Example: originals
  // [a, b] with files [a, b, c] become [a, b, c].
  for (std::size_t i = 0; i < 2; ++i) {
    if (!same_path((*record.original)[i].path, files[i].path)) return fail(profile_conflict());
  }
  if (record.applied) {
    if (record.applied->size() != 2) return fail(profile_conflict());
    for (std::size_t i = 0; i < 2; ++i) {
      if (!same_path((*record.applied)[i].after.path, files[i].path)) return fail(profile_conflict());
    }
    // The new target is recorded with before equal to after and no changes, which
    // revert_applied_file hands back as it is now.
    record.applied->push_back(AppliedFile{files[2], files[2], "yaml", {}});
  }
  record.original->push_back(files[2]);
  return {};
}

// Claude Desktop moved its data folder: the old targets are retired on record and the new ones
// take their place, when the old list is one of the known roaming groups.
void migrate_desktop_layout(ProfileContext& context, Stored& record, const std::vector<RawFile>& files) {
  // Skips records with no originals and records whose paths already match the current targets.
  if (!record.original || same_target_paths(*record.original, files)) return;
  // Only the first min(4, n) originals are compared, and a group must hold exactly that many
  // roots. Example: 6 recorded originals compare their first 4 against groups of size 4.
  const std::size_t wanted = std::min<std::size_t>(4, record.original->size());
  bool matched = false;
  for (const auto& group : discovery::claude_roaming_roots(context.environment, *context.file_system)) {
    if (group.size() != wanted) continue;
    bool same = true;
    for (std::size_t i = 0; i < wanted && same; ++i) {
      // A root that cannot be canonicalized fails the match for its group.
      auto canonical = canonical_target_path(*context.file_system, group[i]);
      same = canonical && same_path(*canonical, (*record.original)[i].path);
    }
    if (same) {
      matched = true;
      break;
    }
  }
  if (!matched) return;
  // The whole old original and applied lists are kept on record before they are replaced.
  record.retired_desktop_targets.push_back({*record.original, record.applied});
  std::vector<RawFile> original;
  std::optional<std::vector<AppliedFile>> applied;
  // An applied list is rebuilt only when the record had one, so a record that was never applied
  // stays that way.
  if (record.applied) applied.emplace();
  // The new lists follow the current files' order. Each file keeps its recorded entry when a
  // recorded path matches. Otherwise it takes the file as read now, and for applied an unchanged
  // "json" entry with no changes.
  for (const RawFile& file : files) {
    const auto old = std::find_if(record.original->begin(), record.original->end(),
                                  [&](const RawFile& kept) { return same_path(kept.path, file.path); });
    original.push_back(old != record.original->end() ? *old : file);
    if (applied) {
      const auto written = std::find_if(record.applied->begin(), record.applied->end(),
                                        [&](const AppliedFile& kept) { return same_path(kept.after.path, file.path); });
      applied->push_back(written != record.applied->end() ? *written : AppliedFile{file, file, "json", {}});
    }
  }
  record.original = std::move(original);
  record.applied = std::move(applied);
}

// The texts the last switch wrote, as raw files in the applied order.
std::vector<RawFile> after_files(const std::vector<AppliedFile>& applied) {
  std::vector<RawFile> files;
  files.reserve(applied.size());
  for (const AppliedFile& file : applied) files.push_back(file.after);
  return files;
}

}  // namespace

// Only the model is set. The key stays empty, which load_agent_state treats as no saved draft.
Stored default_record(AgentId agent) {
  Stored record;
  record.model = std::string(default_agent_model(agent));
  return record;
}

Result<LoadedAgentState> load_agent_state(ProfileContext& context, AgentId agent) {
  auto loaded = TRY(profile_store::load_stored(context.store, agent));
  Stored record = loaded ? std::move(*loaded) : default_record(agent);

  // Recovery runs before the targets are read, so the files read below already reflect the
  // rollback.
  if (record.pending) TRY(recover_with_target_locks(context, agent, record));

  if (agent == AgentId::codex) record.advanced.insert_or_assign("use_official_account", json::Value(false));

  std::vector<RawFile> files = TRY(read_agent_targets(context, agent));

  // Migrations need the freshly read paths and must run before the path check at the end, so an
  // upgraded record passes it.
  if (agent == AgentId::deepseek_harness) TRY(migrate_harness_layout(record, files));
  if (agent == AgentId::claude_desktop) migrate_desktop_layout(context, record, files);

  const std::optional<SiteConnection> connection = TRY(read_site_connection(agent, files));
  // The flag is decided only when unset. A record with a key is a draft when no connection is
  // found or its key or model differs. The comparison uses the files as last applied, or the
  // current files when nothing was applied. Example: stored "k1"/"m1" against applied "k1"/"m2"
  // gives a draft.
  if (!record.has_saved_draft) {
    if (record.key.empty()) {
      record.has_saved_draft = false;
    } else {
      std::optional<SiteConnection> reference = connection;
      if (record.applied) reference = TRY(read_site_connection(agent, after_files(*record.applied)));
      record.has_saved_draft = !reference || reference->key != record.key || reference->model != record.model;
    }
  }
  // The live connection overwrites key and model unless the record holds a non-empty key marked as
  // a draft, so a saved draft is never lost to what is on disk.
  if (connection && !(!record.key.empty() && *record.has_saved_draft)) {
    record.key = connection->key;
    record.model = connection->model;
  }

  if (record.original && !same_target_paths(*record.original, files)) {
    return fail("PROFILE_TARGET_CHANGED", "当前配置目录与备份目标不同。请恢复原来的配置目录后再切换。", true);
  }
  return LoadedAgentState{std::move(record), std::move(files)};
}

}  // namespace velquor::profiles
