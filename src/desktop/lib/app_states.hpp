#pragma once
// The six managed state objects. Each holds shared handles: a command clones the handle (one
// reference-count increment, no lock) and moves the clone into its job, which takes the lock.
// A service that a later part of the application provides is null until then; no command that
// needs it is dispatched.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/profiles/profile_service.hpp"
#include "application/sources/config_source_registry.hpp"
#include "core/broken_mutex.hpp"
#include "core/contract/general_results.hpp"
#include "desktop/lib/file_dialogs.hpp"
#include "infrastructure/probes/run_probe.hpp"
#include "infrastructure/settings_store/settings_store.hpp"
#include "infrastructure/site/site_store.hpp"
#include "infrastructure/site/usage_queries.hpp"
#include "desktop/lib/update_services.hpp"
#include "infrastructure/updates/update_feed.hpp"
#include "infrastructure/versions/version_services.hpp"

namespace velquor::desktop {

// The update that the last application update check found.
using PendingUpdate = updates::Release;

inline std::shared_ptr<std::atomic<bool>> new_flag() { return std::make_shared<std::atomic<bool>>(false); }

struct UpdatesState {
  // Set by the install gate for the whole install; every profile job reads it under the
  // ProfilesState mutex and refuses with UPDATE_BUSY while it is set.
  std::shared_ptr<std::atomic<bool>> installing = new_flag();
  std::shared_ptr<BrokenMutex<std::optional<PendingUpdate>>> pending_update =
      std::make_shared<BrokenMutex<std::optional<PendingUpdate>>>();
  // Held by the two update commands while they run.
  std::shared_ptr<std::atomic<bool>> busy = new_flag();
  std::shared_ptr<const UpdateServices> services = std::make_shared<UpdateServices>();
};

using ProfilesMutex = BrokenMutex<std::unique_ptr<profiles::ProfileService>>;

// What the profile commands' pre-steps ask of the installed tools. Both run on the blocking pool
// with no lock held; an empty function stands for a lookup this build cannot make.
struct ProfileTools {
  // The installed OpenCode's version text; none when it is missing or unreadable.
  std::function<std::optional<std::string>(const AgentEnvironment&)> opencode_version;
  // The model catalog the installed Codex ships (CODEX_CATALOG_UNAVAILABLE).
  std::function<Result<json::Value>(const AgentEnvironment&)> bundled_codex_catalog;
};

struct ProfilesState {
  std::shared_ptr<ProfilesMutex> service;
  std::shared_ptr<const ProfileTools> tools = std::make_shared<const ProfileTools>();
};

struct VersionState {
  std::shared_ptr<versions::VersionFlags> flags;
};

// A lock over no data: one endpoint test at a time, taken only by try-lock.
using ProbeMutex = BrokenMutex<>;
struct ProbeState {
  std::shared_ptr<ProbeMutex> slot;
  probes::RunProbe run_probe;  // empty until this build provides the probe
  // What profile_test probes: the Velquor service's API origin followed by "/v1".
  std::string service_api_base;
};

using SiteMutex = BrokenMutex<std::unique_ptr<site::SiteStore>>;
struct SiteState {
  std::shared_ptr<SiteMutex> store;
  // The per-key reads of profile_usage; they need no lock, so they sit beside the store.
  std::shared_ptr<const site::UsageQueries> usage;
};

struct Backend {
  std::unique_ptr<settings_store::SettingsStore> settings;
  std::unique_ptr<sources::ConfigSourceRegistry> sources;
  // One entry per agent in AgentId order.
  std::vector<contract::AgentScan> inventory;
};
using BackendMutex = BrokenMutex<Backend>;
struct BackendState {
  std::shared_ptr<BackendMutex> backend;
};

// The file dialogs of the shell; null where the shell shows none (every dialog then counts as
// cancelled).
struct DialogState {
  std::shared_ptr<FileDialogs> dialogs;
};

}  // namespace velquor::desktop
