#pragma once
// Whether a newer release of an agent is published: one blocking HTTPS request to the agent's
// official source (the npm registry's latest document, OpenCode's update service, the DeepSeek
// Harness desktop feed), compared with the installed version by semantic-version precedence.
// WorkBuddy and Claude Desktop update themselves: they answer UPDATE_NATIVE_REQUIRED at once.

#include <optional>
#include <string>
#include <string_view>

#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/http/http_client.hpp"

namespace velquor::versions {

inline constexpr std::uint64_t release_reply_limit = 1 << 20;

struct ReleaseSources {
  std::string npm_registry_origin;
  std::string opencode_update_origin;
  std::string harness_download_origin;
};

// The build's origins.
ReleaseSources built_in_release_sources();

struct ReleaseCheckServices {
  ReleaseSources sources = built_in_release_sources();
  // 15 seconds for the connection, the head and each stall of the body; 1 MiB of body.
  http::ClientOptions client = release_client_options();

  static http::ClientOptions release_client_options();
};

AppError update_check_failed();

// The agent's source (and whether it may name a pre-release): npm for codex, claude_code and
// deepseek_harness (pre-releases accepted), OpenCode's own service for opencode.
Result<contract::AgentUpdateCheck> check_cli_update(AgentId agent, const std::optional<std::string>& installed,
                                                    const ReleaseCheckServices& services = {});

// The Harness desktop feed for the snapshot's platform (Windows x86-64, macOS arm64).
Result<contract::AgentUpdateCheck> check_harness_desktop_update(const AgentEnvironment& env,
                                                                const std::optional<std::string>& installed,
                                                                const ReleaseCheckServices& services = {});

// GET with only "User-Agent: Velquor-version-check", no redirect followed. A reply that cannot be
// had, a status from 400 to 599, more than 1 MiB, no usable version (the JSON member `version`, or
// the one "version: " line of a feed) or a failed comparison is UPDATE_CHECK_FAILED.
Result<contract::AgentUpdateCheck> fetch_latest_version(const std::optional<std::string>& installed,
                                                        const std::string& source_url, bool accept_pre_release,
                                                        bool feed_text, const http::ClientOptions& client);

// available, current (identical in every part, build included), local_newer or not_installed.
Result<contract::AgentUpdateStatus> compare_with_latest(const std::optional<std::string>& installed,
                                                        std::string_view latest, bool accept_pre_release);

}  // namespace velquor::versions
