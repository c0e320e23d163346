/*
 * Implements the two pre-steps as short profile jobs around one unlocked await_job. The cache is
 * read or written under the profile lock, while the tool call runs on the runtime without it. Both
 * take their tool hooks from ProfilesState. A hook that is not set means no OpenCode version, or
 * the catalog error.
 */
#include "desktop/commands/profile_presteps.hpp"

#include "desktop/jobs/profile_jobs.hpp"
#include "infrastructure/environment/agent_environment.hpp"

namespace velquor::desktop {

namespace {

using profiles::ProfileService;

AppError catalog_unavailable() {
  return make_app_error("CODEX_CATALOG_UNAVAILABLE", "无法读取 Codex 自带模型定义。请升级 Codex 后重试；原配置未修改。", true);
}

}  // namespace

asio::awaitable<void> refresh_opencode_version(AppHandle app, bool force) {
  if (!force) {
    auto ask = [](ProfileService& service) -> Result<bool> { return service.opencode_version_stale(); };
    Result<bool> stale = co_await run_profile_job(app, std::move(ask));
    // Only a known, fresh version returns early; a failed staleness check falls through and probes
    // anyway.
    if (stale && !*stale) co_return;
  }
  auto tools = app.state<ProfilesState>().tools;
  auto probe = [tools = std::move(tools)]() -> Result<std::optional<std::string>> {
    // With no probe hook, an empty version is recorded rather than an error.
    if (!tools->opencode_version) return std::optional<std::string>();
    return tools->opencode_version(capture_agent_environment());
  };
  Result<std::optional<std::string>> version = co_await await_job(*app.runtime, std::move(probe));
  // A failed probe is recorded as no version, the same as a missing hook.
  std::optional<std::string> found = version ? std::move(*version) : std::nullopt;
  auto record = [found = std::move(found)](ProfileService& service) mutable -> Status {
    service.record_opencode_version(std::move(found));
    return {};
  };
  Status recorded = co_await run_profile_job(app, std::move(record));
  (void)recorded;
}

asio::awaitable<Status> load_bundled_codex_catalog(AppHandle app) {
  auto tools = app.state<ProfilesState>().tools;
  auto load = [tools = std::move(tools)]() -> Result<json::Value> {
    if (!tools->bundled_codex_catalog) return fail(catalog_unavailable());
    return tools->bundled_codex_catalog(capture_agent_environment());
  };
  Result<json::Value> catalog = co_await await_job(*app.runtime, std::move(load));
  if (!catalog) co_return fail(std::move(catalog.error()));
  auto store = [catalog = std::move(*catalog)](ProfileService& service) mutable -> Status {
    service.cache_bundled_codex_catalog(std::move(catalog));
    return {};
  };
  co_return co_await run_profile_job(app, std::move(store));
}

}  // namespace velquor::desktop
