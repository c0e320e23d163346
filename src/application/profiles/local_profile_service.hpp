#pragma once
// The profile service of this build: the use cases over the private store in the application's
// data folder, protected at rest by this system's facility.

#include <memory>

#include "application/profiles/profile_context.hpp"
#include "application/profiles/profile_service.hpp"

namespace velquor::profiles {

class LocalProfileService final : public ProfileService {
 public:
  explicit LocalProfileService(ProfileContext context) : context_(std::move(context)) {}

  std::vector<contract::ProfileCard> list_profile_cards() override;
  Result<contract::ProfileCard> save_profile(AgentId agent, std::string revision, std::optional<std::string> key,
                                             std::string model, bool activate, json::Object advanced) override;
  Result<contract::ProfileCard> switch_profile(AgentId agent, std::string revision, ProfileKind kind) override;
  Result<std::vector<contract::ProfileDocument>> profile_documents_for(AgentId agent, std::string revision,
                                                                       ProfileKind kind) override;
  Result<contract::ProfileCard> set_profile_note(AgentId agent, std::string revision, ProfileKind kind,
                                                 std::string note) override;
  Result<contract::ProfileCard> migrate_legacy_backup(AgentId agent, std::string revision) override;
  Result<contract::ProfileDraft> read_profile_draft(AgentId agent, std::string revision) override;
  Result<SecretBuffer> usage_key_for_profile(AgentId agent, std::string revision) override;
  Result<contract::ProfileCard> attach_profile_usage(AgentId agent, std::string_view queried_key,
                                                     Result<contract::UsageSnapshot> usage,
                                                     Result<contract::TokenUsage> token_usage) override;
  bool opencode_version_stale() override;
  void record_opencode_version(std::optional<std::string> version) override;
  void cache_bundled_codex_catalog(json::Value catalog) override;

  ProfileContext& context() { return context_; }

 private:
  ProfileContext context_;
};

// The major number before the first "." (digits with at most one leading "+"), 0 when there is
// none or it does not fit 64 bits.
std::uint64_t opencode_major_of(const std::optional<std::string>& version);

// The builder the setup hook calls.
std::unique_ptr<ProfileService> new_profile_service(AgentEnvironment environment, std::filesystem::path store_folder);

}  // namespace velquor::profiles
