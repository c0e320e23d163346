#pragma once
// What the profile service holds: the environment snapshot it was started with, the private
// store, and three caches that live in memory only (the OpenCode version, the model catalog that
// Codex ships, the last usage query of each agent). Every use case receives it; all of them run
// under the ProfilesState mutex, so the caches need no lock of their own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/profile_store/legacy_backup.hpp"
#include "infrastructure/profile_store/private_store.hpp"
#include "platform/clock.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::profiles {

// The last usage query of one agent; it counts only while key_hash is the hash of the saved key.
struct UsageCacheEntry {
  std::string key_hash;
  std::optional<contract::UsageSnapshot> usage;
  std::optional<AppError> usage_error;
  std::optional<contract::TokenUsage> token_usage;
  std::optional<AppError> token_usage_error;
};

struct ProfileContext {
  AgentEnvironment environment;
  profile_store::PrivateStore store;
  std::optional<platform::SteadyTime> opencode_checked_at;
  std::uint64_t opencode_major = 0;  // 0: no usable version known
  std::optional<json::Value> bundled_codex_catalog;
  std::map<AgentId, UsageCacheEntry> usage_cache;

  // The installation lookups of the card and the Claude Desktop folders read through this.
  const files::FileSystem* file_system = &files::native_file_system();
  // When OpenCode's version was last checked is measured on this.
  const platform::Clock* clock = &platform::system_clocks();
  // Where the legacy backups' master key comes from; none: the system's credential store.
  std::shared_ptr<profile_store::LegacyKeySource> legacy_keys;
};

}  // namespace velquor::profiles
