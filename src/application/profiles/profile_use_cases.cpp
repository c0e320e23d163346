/*
 * Implements the profile use cases that act on one card. Each opens a Framed value (store lock,
 * agent state load, optional revision check), works on the loaded record, and ends by building a
 * card or a document list from the record and files. The lock lives inside the frame, so it stays
 * held until the function returns. Saving and note edits raise the record's generation and persist
 * it. The usage key read and the usage attachment bracket a usage query: the first hands out the
 * saved key, and the second accepts results only while that key is still the saved one.
 */
#include "application/profiles/profile_use_cases.hpp"

#include "adapters/lib/secret_detection.hpp"
#include "adapters/targets/advanced_settings.hpp"
#include "application/profiles/agent_state.hpp"
#include "application/profiles/profile_card.hpp"
#include "application/profiles/site_connection.hpp"
#include "application/profiles/site_profile.hpp"
#include "application/profiles/switch_planning.hpp"
#include "core/sha256_hex.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/profile_store/legacy_master_key.hpp"
#include "infrastructure/profile_store/profile_revision.hpp"

namespace velquor::profiles {

namespace {

// Keeps the store lock next to the state read under it. Moving the frame out of open_frame moves
// the lock too, so the lock lasts exactly as long as the caller's frame.
struct Framed {
  profile_store::StoreLock lock;
  LoadedAgentState state;
};

// Store lock, load, revision: the start of every use case that acts on a card.
Result<Framed> open_frame(ProfileContext& context, AgentId agent, std::optional<std::string_view> revision) {
  // Locking before loading means the revision check and every later step work on the same loaded
  // state.
  profile_store::StoreLock lock = TRY(profile_store::acquire_store_lock(context.store));
  LoadedAgentState state = TRY(load_agent_state(context, agent));
  // Only a caller passing nullopt skips the check. A mismatch returns before anything is written.
  if (revision) TRY(profile_store::check_revision(state.record, state.files, *revision));
  return Framed{std::move(lock), std::move(state)};
}

// Returns an owned string because the trimmed view points into the argument.
std::string trimmed(std::string_view text) { return std::string(text::trim_unicode_white_space(text)); }

// The text planning starts from when the first target does not exist yet: empty for codex, an
// empty array for deepseek_harness and workbuddy, and an empty object for every other agent.
std::string empty_first_target_text(AgentId agent) {
  switch (agent) {
    case AgentId::codex:
      return "";
    case AgentId::deepseek_harness:
    case AgentId::workbuddy:
      return "[]";
    default:
      return "{}";
  }
}

// Files that do not exist are skipped. Each remaining file is parsed on its own, as a one-element
// list at index 0, and the first parse error ends the whole description with that error.
Result<std::vector<contract::ProfileDocument>> describe_profile_documents(const std::vector<RawFile>& files) {
  std::vector<contract::ProfileDocument> documents;
  for (const RawFile& file : files) {
    if (!file.text) continue;
    contract::ProfileDocument document;
    document.path = text::make_valid_utf8(file.path);
    document.format = format_for_path(file.path);
    document.text = *file.text;
    document.data = TRY(parse_target_at({file}, 0));
    document.sensitive_paths = adapters::find_secret_paths(document.data);
    documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace

Result<contract::ProfileCard> save_profile(ProfileContext& context, AgentId agent, std::string_view revision,
                                           std::optional<std::string> key, std::string model, bool activate,
                                           std::optional<json::Object> advanced) {
  Framed frame = TRY(open_frame(context, agent, revision));
  // Changes go to a clone, so frame.state.record still describes the stored state when
  // activate_site_profile receives both.
  Stored copy = profile_store::clone_stored(frame.state.record);
  // An absent key keeps the saved one. A given key is trimmed into the copy, then the caller's
  // string is wiped with cleanse.
  if (key) {
    copy.key = trimmed(*key);
    cleanse(*key);
  }
  copy.model = trimmed(model);
  if (advanced) {
    TRY(adapters::validate_advanced_settings(agent, *advanced));
    // The merge is name by name, so a saved setting that the request leaves out keeps its value.
    for (auto& [name, value] : *advanced) copy.advanced.insert_or_assign(name, std::move(value));
  }
  if (agent == AgentId::codex) copy.advanced.insert_or_assign("use_official_account", json::Value(false));
  const RawFile& first = frame.state.files.front();
  // The plan's result is discarded. The call only checks that the merged settings can be applied
  // to the current first target, and it fails before anything is written.
  TRY(adapters::plan_advanced_settings(agent, first.text ? *first.text : empty_first_target_text(agent),
                             format_for_path(first.path), copy.advanced));
  TRY(validate_profile_input(copy));
  const auto connection = TRY(read_site_connection(agent, frame.state.files));
  // True when the files hold no site connection or one that differs. For example, files with key
  // "a" and model "m" against a saved key "a" and model "m2" give true.
  copy.has_saved_draft = !connection || connection->key != copy.key || connection->model != copy.model;
  copy.generation += 1;
  if (activate) {
    TRY(activate_site_profile(context, agent, frame.state, copy));
  } else {
    TRY(profile_store::save_stored_unless_legacy(context.store, agent, copy));
  }
  // Every save drops the cached usage, even one that keeps the same key.
  context.usage_cache.erase(agent);
  // The targets are read again because activation may have rewritten them, and the card must show
  // the files as they now are.
  const std::vector<RawFile> files = TRY(read_agent_targets(context, agent));
  return build_profile_card(context, agent, copy, files);
}

Result<contract::ProfileCard> set_profile_note(ProfileContext& context, AgentId agent, std::string_view revision,
                                               ProfileKind kind, std::string_view note) {
  // Counts Unicode scalar values, not bytes, so an 80-character CJK note of 240 UTF-8 bytes
  // passes. The check runs on the untrimmed note, before the lock is taken.
  if (text::scalar_count(note) > 80) return fail("INPUT_INVALID", "备注最多 80 个字符。", true);
  Framed frame = TRY(open_frame(context, agent, revision));
  Stored& record = frame.state.record;
  (kind == ProfileKind::original ? record.original_note : record.site_note) = trimmed(note);
  record.generation += 1;
  TRY(profile_store::save_stored_unless_legacy(context.store, agent, record));
  return build_profile_card(context, agent, record, frame.state.files);
}

Result<contract::ProfileDraft> read_profile_draft(ProfileContext& context, AgentId agent, std::string_view revision) {
  const Framed frame = TRY(open_frame(context, agent, revision));
  const json::Value document = TRY(parse_target_at(frame.state.files, 0));
  contract::ProfileDraft draft;
  draft.advanced = adapters::advanced_setting_keys(agent, document);
  // Values from the file come first, and saved values then overwrite them, so a name present in
  // both takes the saved value.
  for (const auto& [name, value] : frame.state.record.advanced) draft.advanced.insert_or_assign(name, value);
  draft.key = frame.state.record.key;
  draft.model = frame.state.record.model;
  return draft;
}

Result<std::vector<contract::ProfileDocument>> profile_documents_for(ProfileContext& context, AgentId agent,
                                                                     std::string_view revision, ProfileKind kind) {
  const Framed frame = TRY(open_frame(context, agent, revision));
  const LoadedAgentState& state = frame.state;
  if (kind == ProfileKind::original) {
    // The recorded originals are described when a backup exists; otherwise the current files are.
    return describe_profile_documents(state.record.original ? *state.record.original : state.files);
  }
  // A saved key or model that breaks the input rules fails here with INPUT_INVALID instead of
  // producing a plan.
  TRY(validate_profile_input(state.record));
  const contract::ProfileCard card = TRY(build_profile_card(context, agent, state.record, state.files));
  // With the site profile active and nothing pending, the files on disk are exactly what a switch
  // would write.
  if (card.active == contract::active_profile::site && !card.pending_changes) {
    return describe_profile_documents(state.files);
  }
  SitePlan plan = TRY(plan_site_profile(context, agent, state, state.record));
  std::vector<RawFile> files;
  for (AppliedFile& planned : plan.files) files.push_back(std::move(planned.after));
  if (agent == AgentId::codex) {
    // A freshly planned catalog wins over the saved one.
    const std::optional<std::string>& text = plan.catalog ? plan.catalog : state.record.codex_catalog;
    if (text) {
      files.push_back(RawFile{codex_sessions::utf8_of(profile_store::codex_catalog_path(context.store, *text)), *text, ""});
    }
  }
  return describe_profile_documents(files);
}

Result<SecretBuffer> usage_key_for_profile(ProfileContext& context, AgentId agent, std::string_view revision) {
  contract::ProfileDraft draft = TRY(read_profile_draft(context, agent, revision));
  // The draft call checks the revision and releases its lock before the key leaves. A key saved as
  // empty counts as missing.
  if (draft.key.empty()) return fail("KEY_MISSING", "请先填写此 Agent 的 API Key。", true);
  return SecretBuffer::take(draft.key);
}

Result<contract::ProfileCard> attach_profile_usage(ProfileContext& context, AgentId agent, std::string_view queried_key,
                                                   Result<contract::UsageSnapshot> usage,
                                                   Result<contract::TokenUsage> token_usage) {
  const Framed frame = TRY(open_frame(context, agent, std::nullopt));
  // An exact byte comparison: if the saved key changed while the query ran, the results are
  // refused.
  if (frame.state.record.key != queried_key) return fail(profile_conflict());
  // Only the key's hash is kept in the cache, and it decides whether an earlier entry belongs to
  // the same key.
  const std::string key_hash = sha256_hex(queried_key);
  UsageCacheEntry previous;
  if (auto at = context.usage_cache.find(agent); at != context.usage_cache.end() && at->second.key_hash == key_hash) {
    previous = at->second;
  }
  UsageCacheEntry entry;
  entry.key_hash = key_hash;
  // A failed query keeps the last good value and adds the new error, while a success clears the
  // error. For example, usage U followed by a failure E leaves usage U with usage_error E.
  if (usage) {
    entry.usage = std::move(*usage);
  } else {
    entry.usage = previous.usage;
    entry.usage_error = std::move(usage.error());
  }
  if (token_usage) {
    entry.token_usage = std::move(*token_usage);
  } else {
    entry.token_usage = previous.token_usage;
    entry.token_usage_error = std::move(token_usage.error());
  }
  context.usage_cache.insert_or_assign(agent, std::move(entry));
  return build_profile_card(context, agent, frame.state.record, frame.state.files);
}

Result<contract::ProfileCard> migrate_legacy_backup(ProfileContext& context, AgentId agent,
                                                    std::string_view revision) {
  const Framed frame = TRY(open_frame(context, agent, revision));
  // The system source is created on first use and kept in the context for later calls.
  if (!context.legacy_keys) context.legacy_keys = profile_store::system_legacy_key_source();
  TRY(profile_store::migrate_legacy_store(context.store, agent, *context.legacy_keys));
  // Reloads the state because the migration rewrote the record; the frame's lock is still held
  // while this runs.
  const LoadedAgentState state = TRY(load_agent_state(context, agent));
  return build_profile_card(context, agent, state.record, state.files);
}

}  // namespace velquor::profiles
