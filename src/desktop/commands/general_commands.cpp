/*
 * Command bodies for settings update and app bootstrap, each handed to run_command with its
 * command name, request type and reply type. The settings body moves the request into one backend
 * job. The bootstrap body runs a backend job for agents and settings, then a site job for the site
 * status, and builds the reply from both and the two fixed version texts.
 */
#include "desktop/commands/general_commands.hpp"

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/jobs/backend_jobs.hpp"
#include "desktop/jobs/site_jobs.hpp"
#include "desktop/jobs/state_jobs.hpp"

namespace velquor::desktop {
namespace {

asio::awaitable<Result<contract::Settings>> settings_update_body(AppHandle app,
                                                                 contract::UpdateSettings request) {
  // The lambda owns the request and is mutable so that the request can be moved again into
  // update_settings_job when the job runs.
  auto job = [request = std::move(request)](BackendMutex& backend) mutable {
    return update_settings_job(backend, std::move(request));
  };
  co_return co_await run_backend_job(app, std::move(job));
}

asio::awaitable<Result<contract::Bootstrap>> app_bootstrap_body(AppHandle app, contract::Empty) {
  auto first = [](BackendMutex& backend) { return bootstrap_job(backend); };
  auto part = co_await run_backend_job(app, std::move(first));
  // A failed backend job ends the command here, so the site job never starts and the site lock is
  // never taken.
  if (!part) co_return fail(std::move(part.error()));
  auto second = [](SiteMutex& store) { return site_status_job(store); };
  auto site = co_await run_site_job(app, std::move(second));
  if (!site) co_return fail(std::move(site.error()));
  // Reached only when both jobs succeeded.
  contract::Bootstrap bootstrap;
  bootstrap.app_version = std::string(app_version);
  bootstrap.contract_version = std::string(contract_version);
  bootstrap.agents = std::move(part->agents);
  bootstrap.settings = std::move(part->settings);
  bootstrap.site = std::move(*site);
  co_return bootstrap;
}

}  // namespace

asio::awaitable<void> settings_update(Invocation invocation, AppHandle app) {
  return run_command<contract::UpdateSettings, contract::Settings>("settings_update", std::move(invocation),
                                                                   std::move(app), settings_update_body);
}

asio::awaitable<void> app_bootstrap(Invocation invocation, AppHandle app) {
  return run_command<contract::Empty, contract::Bootstrap>("app_bootstrap", std::move(invocation), std::move(app),
                                                           app_bootstrap_body);
}

}  // namespace velquor::desktop
