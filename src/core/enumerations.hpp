#pragma once
// The closed sets that cross the command boundary and that every layer shares. Only the texts
// travel; the enumerator's number is its position in the list (AgentId's number also indexes
// the per-agent tables).

#include <array>
#include <string_view>

#include "core/record/enumeration.hpp"

namespace velquor {

enum class AgentId { codex, claude_code, opencode, deepseek_harness, workbuddy, claude_desktop };
inline constexpr std::size_t agent_count = 6;
inline constexpr std::array<AgentId, agent_count> all_agents = {
    AgentId::codex,     AgentId::claude_code, AgentId::opencode, AgentId::deepseek_harness,
    AgentId::workbuddy, AgentId::claude_desktop};
constexpr auto enum_texts(record::Tag<AgentId>) {
  return std::array<std::string_view, 6>{"codex",     "claude_code", "opencode", "deepseek_harness",
                                         "workbuddy", "claude_desktop"};
}
constexpr std::size_t agent_index(AgentId id) { return static_cast<std::size_t>(id); }

enum class ProfileKind { site, original };
constexpr auto enum_texts(record::Tag<ProfileKind>) { return std::array<std::string_view, 2>{"site", "original"}; }

enum class ProbeKind { reachability, model };
constexpr auto enum_texts(record::Tag<ProbeKind>) { return std::array<std::string_view, 2>{"reachability", "model"}; }

enum class Protocol { responses, anthropic, chat_completions };
constexpr auto enum_texts(record::Tag<Protocol>) {
  return std::array<std::string_view, 3>{"responses", "anthropic", "chat_completions"};
}

enum class AuthMethod { bearer, api_key };
constexpr auto enum_texts(record::Tag<AuthMethod>) { return std::array<std::string_view, 2>{"bearer", "api_key"}; }

// The only set whose texts use hyphens.
enum class WorkbuddyPlatform { mac_arm64, mac_x64, win_x64 };
constexpr auto enum_texts(record::Tag<WorkbuddyPlatform>) {
  return std::array<std::string_view, 3>{"mac-arm64", "mac-x64", "win-x64"};
}

// Sets only written in results but held as enumerations.
enum class ConfigStatus { found, not_found, error, not_scanned };
constexpr auto enum_texts(record::Tag<ConfigStatus>) {
  return std::array<std::string_view, 4>{"found", "not_found", "error", "not_scanned"};
}

enum class ExecutableStatus { found, not_found };
constexpr auto enum_texts(record::Tag<ExecutableStatus>) { return std::array<std::string_view, 2>{"found", "not_found"}; }

enum class CredentialState { missing, saved_unverified, verified, invalid, vault_unavailable };
constexpr auto enum_texts(record::Tag<CredentialState>) {
  return std::array<std::string_view, 5>{"missing", "saved_unverified", "verified", "invalid", "vault_unavailable"};
}

}  // namespace velquor
