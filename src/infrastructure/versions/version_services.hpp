#pragma once
// Version probes and latest-version checks of the agents, as the commands call them.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/busy_flag.hpp"
#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"

namespace velquor::versions {

// One busy flag per agent, indexed by agent_index(AgentId).
using VersionFlags = std::array<std::atomic<bool>, agent_count>;

// The agent's flag, for the length of one probe; none when a probe of that agent already holds it.
// The flags are borrowed: they outlive every probe that claims one.
inline std::optional<FlagClaim> claim_agent_flag(VersionFlags& flags, AgentId agent) {
  return FlagClaim::try_claim(std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &flags[agent_index(agent)]));
}

// Claims the agent's flag by an atomic swap (VERSION_BUSY "该 Agent 正在检测版本，请稍候。" when it was
// set, leaving it set), probes the installation with each child process under 15 seconds, and
// clears the flag on every way out. Every outcome but VERSION_BUSY is a status.
using DetectAgentVersion = std::function<Result<contract::AgentVersionStatus>(
    VersionFlags& flags, const AgentEnvironment& environment, AgentId agent)>;

// The latest published version against the installed one (UPDATE_NATIVE_REQUIRED for workbuddy
// and claude_desktop).
using CheckCliUpdate =
    std::function<Result<contract::AgentUpdateCheck>(AgentId agent, std::optional<std::string> installed)>;

// The latest DeepSeek Harness desktop version from the vendor's release feed for the platform.
using CheckHarnessDesktopUpdate = std::function<Result<contract::AgentUpdateCheck>(
    const AgentEnvironment& environment, std::optional<std::string> installed)>;

// The official download link of WorkBuddy for a platform (DOWNLOAD_LINK_FAILED).
using WorkbuddyDownloadLink = std::function<Result<std::string>(WorkbuddyPlatform platform)>;

}  // namespace velquor::versions
