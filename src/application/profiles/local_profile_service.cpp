/*
 * Serves the profile service by forwarding each call to the free use-case functions with one
 * context, which carries the store, environment and clock between calls. The context also keeps
 * the OpenCode version check, the bundled Codex catalog and the usage cache. The OpenCode version
 * state is kept here: when it was last checked, and its major number parsed from the version text.
 * The builder sets the store folder and its protection before handing the context to the service.
 */
#include "application/profiles/local_profile_service.hpp"

#include "application/profiles/profile_card.hpp"
#include "application/profiles/profile_use_cases.hpp"
#include "application/profiles/switch_planning.hpp"

namespace velquor::profiles {

std::vector<contract::ProfileCard> LocalProfileService::list_profile_cards() {
  return profiles::list_profile_cards(context_);
}

Result<contract::ProfileCard> LocalProfileService::save_profile(AgentId agent, std::string revision,
                                                                std::optional<std::string> key, std::string model,
                                                                bool activate, json::Object advanced) {
  // An empty advanced object reaches the use case as no value at all.
  std::optional<json::Object> given;
  if (!advanced.empty()) given = std::move(advanced);
  return profiles::save_profile(context_, agent, revision, std::move(key), std::move(model), activate,
                                std::move(given));
}

Result<contract::ProfileCard> LocalProfileService::switch_profile(AgentId agent, std::string revision,
                                                                  ProfileKind kind) {
  return profiles::switch_profile(context_, agent, revision, kind);
}

Result<std::vector<contract::ProfileDocument>> LocalProfileService::profile_documents_for(AgentId agent,
                                                                                          std::string revision,
                                                                                          ProfileKind kind) {
  return profiles::profile_documents_for(context_, agent, revision, kind);
}

Result<contract::ProfileCard> LocalProfileService::set_profile_note(AgentId agent, std::string revision,
                                                                    ProfileKind kind, std::string note) {
  return profiles::set_profile_note(context_, agent, revision, kind, note);
}

Result<contract::ProfileCard> LocalProfileService::migrate_legacy_backup(AgentId agent, std::string revision) {
  return profiles::migrate_legacy_backup(context_, agent, revision);
}

Result<contract::ProfileDraft> LocalProfileService::read_profile_draft(AgentId agent, std::string revision) {
  return profiles::read_profile_draft(context_, agent, revision);
}

Result<SecretBuffer> LocalProfileService::usage_key_for_profile(AgentId agent, std::string revision) {
  return profiles::usage_key_for_profile(context_, agent, revision);
}

Result<contract::ProfileCard> LocalProfileService::attach_profile_usage(AgentId agent, std::string_view queried_key,
                                                                        Result<contract::UsageSnapshot> usage,
                                                                        Result<contract::TokenUsage> token_usage) {
  return profiles::attach_profile_usage(context_, agent, queried_key, std::move(usage), std::move(token_usage));
}

// Stale when no major number is known (0, which is also what a missing or unparsable version
// records), when no check was ever made, or once 30 seconds or more have passed on the steady
// clock. Example: recorded at t, asked at t+29s is fresh and at t+30s is stale.
bool LocalProfileService::opencode_version_stale() {
  if (context_.opencode_major == 0 || !context_.opencode_checked_at) return true;
  const auto elapsed = context_.clock->steady_now() - *context_.opencode_checked_at;
  return std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() >= 30;
}

void LocalProfileService::record_opencode_version(std::optional<std::string> version) {
  // The time is stamped even for a missing version, but major 0 keeps it reported as stale.
  context_.opencode_checked_at = context_.clock->steady_now();
  context_.opencode_major = opencode_major_of(version);
}

void LocalProfileService::cache_bundled_codex_catalog(json::Value catalog) {
  context_.bundled_codex_catalog = std::move(catalog);
}

std::uint64_t opencode_major_of(const std::optional<std::string>& version) {
  if (!version) return 0;
  std::string_view piece(*version);
  // Only the text before the first dot counts; without a dot the whole string is used. Example:
  // "+12.3.4" gives "+12", then "12", then 12. "v1.2" gives 0 because of the "v", and "" or ".5"
  // give 0 as well.
  piece = piece.substr(0, piece.find('.'));
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t major = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: major * 10 + digit fits only when major <= (UINT64_MAX - digit)
    // / 10, so a longer number returns 0 instead of wrapping.
    if (major > (UINT64_MAX - digit) / 10) return 0;
    major = major * 10 + digit;
  }
  return major;
}

// The context is filled before the service takes it by move; the service owns it from then on.
std::unique_ptr<ProfileService> new_profile_service(AgentEnvironment environment, std::filesystem::path store_folder) {
  ProfileContext context;
  context.environment = std::move(environment);
  context.store.folder = std::move(store_folder);
  context.store.protection = profile_store::RecordProtection::for_this_system();
  return std::make_unique<LocalProfileService>(std::move(context));
}

}  // namespace velquor::profiles
