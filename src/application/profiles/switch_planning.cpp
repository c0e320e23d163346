/*
 * Turns a switch request into planned target texts and a record to commit, then hands both to the
 * switch transaction. switch_profile takes the store lock, loads the agent's record and files,
 * checks the caller's revision and clones the record with its generation raised. A site switch
 * goes through activate_site_profile, which checks the card, plans with plan_site_profile and
 * fills the record's catalog, original and applied fields. A switch back strips the recorded
 * changes with check_applied_unchanged instead. Only Codex gets a session plan and a generated
 * catalog, and both branches end by re-reading the targets to build the returned card.
 */
#include "application/profiles/switch_planning.hpp"

#include "adapters/lib/config_parse.hpp"
#include "adapters/targets/profile_targets.hpp"
#include "application/profiles/profile_card.hpp"
#include "application/profiles/site_connection.hpp"
#include "application/profiles/site_profile.hpp"
#include "application/profiles/switch_transaction.hpp"
#include "core/paths/path_rules.hpp"
#include "infrastructure/codex_sessions/journal.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/codex_sessions/route_plan.hpp"
#include "infrastructure/profile_store/profile_revision.hpp"

namespace velquor::profiles {

namespace {

// Keeps the order of `applied`, so each position still pairs with the same target as in `current`.
std::vector<RawFile> after_files(const std::vector<AppliedFile>& applied) {
  std::vector<RawFile> files;
  for (const AppliedFile& file : applied) files.push_back(file.after);
  return files;
}

}  // namespace

Result<std::vector<RawFile>> check_applied_unchanged(AgentId agent, const std::vector<RawFile>& current,
                                                     const std::vector<AppliedFile>& applied) {
  // Pairing is by position, so a list of another length can no longer be matched file by file and
  // counts as a conflict.
  if (current.size() != applied.size()) return fail(profile_conflict());
  // Codex only: true when both the files as they are now and the files as written hold a site
  // connection with the same key; a missing connection on either side leaves it false.
  bool key_unchanged = false;
  if (agent == AgentId::codex) {
    const auto now = TRY(read_site_connection(agent, current));
    const auto written = TRY(read_site_connection(agent, after_files(applied)));
    key_unchanged = now && written && now->key == written->key;
  }
  return adapters::revert_applied_files(agent, current, applied, key_unchanged);
}

Result<std::optional<codex_sessions::Journal>> plan_codex_session_switch(AgentId agent,
                                                                         const std::vector<RawFile>& current) {
  // Agents other than Codex, and an empty target list, get no session plan rather than an error.
  if (agent != AgentId::codex || current.empty()) return std::optional<codex_sessions::Journal>();
  const json::Value config = TRY(parse_target_at(current, 0));
  // The provider the active profile selects in config.toml; when none is set as a string, sessions
  // are planned from "openai".
  const json::Value provider = adapters::active_profile_value(config, "model_provider");
  const auto folder = paths::parent_path(paths::native_path_style(), current[0].path);
  // The session data is looked for in config.toml's folder, so a path with no parent folder is
  // treated as a conflict.
  if (!folder || folder->empty()) return fail(profile_conflict());
  return codex_sessions::plan_session_routes(codex_sessions::path_from_utf8(*folder),
                                             provider.is_string() ? provider.as_string() : "openai");
}

Result<SitePlan> plan_site_profile(const ProfileContext& context, AgentId agent, const LoadedAgentState& loaded,
                                   const Stored& record) {
  SitePlan plan;
  // Planned from the files as loaded, before earlier site changes are taken out, so the plan
  // starts from the provider config.toml names right now.
  plan.sessions = TRY(plan_codex_session_switch(agent, loaded.files));
  // Site to site: the program's earlier changes are taken out first, so they never stack.
  const std::vector<RawFile> base = loaded.record.applied
                                        ? TRY(check_applied_unchanged(agent, loaded.files, *loaded.record.applied))
                                        : loaded.files;
  std::optional<adapters::CodexCatalogContext> codex;
  if (agent == AgentId::codex) {
    // The provider id is chosen from the same loaded files and the session plan just made, so the
    // planned config names the provider the sessions move to.
    const std::string provider_id = TRY(choose_codex_provider_id(loaded.files, plan.sessions));
    // plan.catalog is set here because build_codex_catalog returned a value, which makes the
    // dereference in the context below valid.
    plan.catalog = TRY(build_codex_catalog(context, record));
    codex = adapters::CodexCatalogContext{
        codex_sessions::utf8_of(profile_store::codex_catalog_path(context.store, *plan.catalog)), provider_id};
  }
  // Planned over `base`, so a site-to-site switch replaces the earlier changes instead of adding
  // to them.
  plan.files = TRY(adapters::plan_profile_targets(agent, base, record.key, record.model, context.opencode_major, codex,
                                        record.advanced));
  return plan;
}

Status activate_site_profile(ProfileContext& context, AgentId agent, const LoadedAgentState& loaded, Stored& commit) {
  // The card comes from the loaded record, not from `commit`, so whether applying is allowed
  // reflects what is stored now.
  const contract::ProfileCard card = TRY(build_profile_card(context, agent, loaded.record, loaded.files));
  if (!card.can_apply) return fail("AGENT_UNAVAILABLE", card.apply_unavailable.value_or("暂时不能启用。"), true);
  SitePlan plan = TRY(plan_site_profile(context, agent, loaded, commit));
  if (plan.catalog) {
    // The catalog is put into the store before the transaction, so the path the planned config
    // names already exists when the config is written.
    TRY(profile_store::ensure_codex_catalog(context.store, *plan.catalog));
    commit.codex_catalog = *plan.catalog;
  }
  // Only the first site switch records `original`, from the before side of its plan; later
  // switches leave it as it is.
  if (!commit.original) {
    std::vector<RawFile> base;
    for (const AppliedFile& file : plan.files) base.push_back(file.before);
    commit.original = std::move(base);
  }
  std::vector<RawFile> after = after_files(plan.files);
  commit.applied = std::move(plan.files);
  commit.has_saved_draft = false;
  // loaded.files is passed as `current`, so the transaction's stamp checks compare against what
  // was read under the store lock.
  return run_switch_transaction(context, agent, loaded.record, commit, loaded.files, std::move(after), plan.sessions);
}

Result<contract::ProfileCard> switch_profile(ProfileContext& context, AgentId agent, std::string_view revision,
                                             ProfileKind kind) {
  // Held for the whole call, including the transaction and the final re-read, and released when
  // `lock` leaves scope.
  const profile_store::StoreLock lock = TRY(profile_store::acquire_store_lock(context.store));
  const LoadedAgentState loaded = TRY(load_agent_state(context, agent));
  // A stale revision stops the switch before anything is planned or written.
  TRY(profile_store::check_revision(loaded.record, loaded.files, revision));
  Stored commit = profile_store::clone_stored(loaded.record);
  commit.generation += 1;
  if (kind == ProfileKind::site) {
    TRY(validate_profile_input(commit));
    TRY(activate_site_profile(context, agent, loaded, commit));
  } else {
    // Switching back needs the recorded changes; without them there is nothing to take out.
    if (!loaded.record.applied) return fail("BACKUP_MISSING", "没有可恢复的接入前备份。", true);
    std::vector<RawFile> after = TRY(check_applied_unchanged(agent, loaded.files, *loaded.record.applied));
    // Only `applied` is cleared; `original` stays in the committed record.
    commit.applied.reset();
    // Taken from the files as they are now, which still name the site's provider.
    const auto sessions = TRY(plan_codex_session_switch(agent, loaded.files));
    TRY(run_switch_transaction(context, agent, loaded.record, commit, loaded.files, std::move(after), sessions));
  }
  // Re-read after the transaction so the card shows the files on disk, paired with the committed
  // record.
  const std::vector<RawFile> files = TRY(read_agent_targets(context, agent));
  return build_profile_card(context, agent, commit, files);
}

}  // namespace velquor::profiles
