#pragma once
// The profile use cases as the command layer calls them: the object inside ProfilesState. Every
// call comes from a profile job that holds ProfilesState's mutex; an AppError passes to the reply
// unchanged.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/general_results.hpp"
#include "core/contract/profile_results.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "infrastructure/environment/agent_environment.hpp"

namespace velquor::profiles {

class ProfileService {
 public:
  virtual ~ProfileService() = default;

  // The six agents' cards in AgentId order; an agent whose card cannot be built carries its error.
  virtual std::vector<contract::ProfileCard> list_profile_cards() = 0;

  // Stores key, model and advanced settings; with `activate`, also switches to the site profile.
  virtual Result<contract::ProfileCard> save_profile(AgentId agent, std::string revision,
                                                     std::optional<std::string> key, std::string model,
                                                     bool activate, json::Object advanced) = 0;

  // Write, verify and recover (PROFILE_CONFLICT, PROFILE_TARGET_CHANGED, BACKUP_MISSING, ...).
  virtual Result<contract::ProfileCard> switch_profile(AgentId agent, std::string revision, ProfileKind kind) = 0;

  // The files a switch to `kind` would write.
  virtual Result<std::vector<contract::ProfileDocument>> profile_documents_for(AgentId agent, std::string revision,
                                                                               ProfileKind kind) = 0;

  virtual Result<contract::ProfileCard> set_profile_note(AgentId agent, std::string revision, ProfileKind kind,
                                                         std::string note) = 0;

  virtual Result<contract::ProfileCard> migrate_legacy_backup(AgentId agent, std::string revision) = 0;

  virtual Result<contract::ProfileDraft> read_profile_draft(AgentId agent, std::string revision) = 0;

  // The saved key alone (KEY_MISSING "请先填写此 Agent 的 API Key。" when none is saved).
  virtual Result<SecretBuffer> usage_key_for_profile(AgentId agent, std::string revision) = 0;

  // Attaches both query results to the card, after checking byte for byte that `queried_key` is
  // still the saved key (PROFILE_CONFLICT otherwise).
  virtual Result<contract::ProfileCard> attach_profile_usage(AgentId agent, std::string_view queried_key,
                                                             Result<contract::UsageSnapshot> usage,
                                                             Result<contract::TokenUsage> token_usage) = 0;

  // True when no OpenCode major version is known or the one recorded is 30 seconds old or more.
  virtual bool opencode_version_stale() = 0;
  virtual void record_opencode_version(std::optional<std::string> version) = 0;

  // Replaces the cached model catalog that Codex itself ships.
  virtual void cache_bundled_codex_catalog(json::Value catalog) = 0;
};

// Owns the snapshot and the store folder ("profiles" in the data directory, not created here);
// every cache starts empty. Touches no file and cannot fail.
using NewProfileService =
    std::function<std::unique_ptr<ProfileService>(AgentEnvironment environment, std::filesystem::path store_folder)>;

}  // namespace velquor::profiles
