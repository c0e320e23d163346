#pragma once
// The profile use cases besides the switch: saving the site profile (optionally activating it),
// a card's note, the saved draft, the documents a switch would produce, and the two profile steps
// around a usage query. Each takes the store lock, loads the agent state and (but for the usage
// attachment) checks the card revision the request carries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/profiles/profile_context.hpp"
#include "core/contract/profile_results.hpp"
#include "core/secret_buffer.hpp"

namespace velquor::profiles {

Result<contract::ProfileCard> save_profile(ProfileContext& context, AgentId agent, std::string_view revision,
                                           std::optional<std::string> key, std::string model, bool activate,
                                           std::optional<json::Object> advanced);

Result<contract::ProfileCard> set_profile_note(ProfileContext& context, AgentId agent, std::string_view revision,
                                               ProfileKind kind, std::string_view note);

Result<contract::ProfileDraft> read_profile_draft(ProfileContext& context, AgentId agent, std::string_view revision);

Result<std::vector<contract::ProfileDocument>> profile_documents_for(ProfileContext& context, AgentId agent,
                                                                     std::string_view revision, ProfileKind kind);

// KEY_MISSING when no key is saved.
Result<SecretBuffer> usage_key_for_profile(ProfileContext& context, AgentId agent, std::string_view revision);

Result<contract::ProfileCard> attach_profile_usage(ProfileContext& context, AgentId agent, std::string_view queried_key,
                                                   Result<contract::UsageSnapshot> usage,
                                                   Result<contract::TokenUsage> token_usage);

// Turns the agent's legacy encrypted backup into its record file; the legacy file stays as it
// was, whatever the outcome. The card of the migrated (or already current) record.
Result<contract::ProfileCard> migrate_legacy_backup(ProfileContext& context, AgentId agent, std::string_view revision);

}  // namespace velquor::profiles
