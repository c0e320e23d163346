/*
 * Adapts the site-account commands and the endpoint test to the shared command frame: each public
 * entry gives run_command its command name, its payload and result types, and a body coroutine.
 * The four site bodies copy only values from the request, such as the expected credential
 * generation, into a job that run_site_job runs against the store behind SiteMutex. The endpoint
 * test instead copies what it needs out of ProbeState and runs its job through await_job on the
 * runtime's blocking pool, taking no site lock.
 */
#include "desktop/commands/site_commands.hpp"

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/jobs/await_job.hpp"
#include "desktop/jobs/probe_jobs.hpp"
#include "desktop/jobs/site_jobs.hpp"
#include "desktop/jobs/state_jobs.hpp"

namespace velquor::desktop {
namespace {

asio::awaitable<Result<contract::SiteStatus>> site_get_status_body(AppHandle app, contract::Empty) {
  auto job = [](SiteMutex& store) { return site_status_job(store); };
  co_return co_await run_site_job(app, std::move(job));
}

// The lambda is mutable so that the captured key can be moved into save_site_key_job, which means
// the job relies on being invoked only once.
asio::awaitable<Result<contract::SiteStatus>> site_save_key_body(AppHandle app, contract::SaveSiteKey request) {
  // The key moves into wiped storage at once; the payload's own copy is cleared here.
  auto job = [key = SecretBuffer::take(request.key), expected = request.expected_generation,
              unverified = request.save_unverified](SiteMutex& store) mutable {
    return save_site_key_job(store, std::move(key), expected, unverified);
  };
  co_return co_await run_site_job(app, std::move(job));
}

asio::awaitable<Result<contract::SiteStatus>> site_refresh_balance_body(AppHandle app,
                                                                        contract::CredentialGeneration request) {
  // The generation is passed through unchanged; comparing it with the store's current generation
  // is left to the job.
  auto job = [expected = request.expected_generation](SiteMutex& store) {
    return site_refresh_balance_job(store, expected);
  };
  co_return co_await run_site_job(app, std::move(job));
}

asio::awaitable<Result<contract::SiteStatus>> site_remove_key_body(AppHandle app,
                                                                   contract::CredentialGeneration request) {
  auto job = [expected = request.expected_generation](SiteMutex& store) { return site_remove_key_job(store, expected); };
  co_return co_await run_site_job(app, std::move(job));
}

asio::awaitable<Result<contract::ProbeResult>> provider_test_body(AppHandle app, contract::ProbeRequest request) {
  const ProbeState& probe = app.state<ProbeState>();
  // The job captures copies of the slot handle and the probe function rather than the ProbeState
  // reference; the slot is dereferenced only when the pool runs the job.
  auto job = [slot = probe.slot, run = probe.run_probe, request = std::move(request)]() mutable {
    return provider_test_job(*slot, std::move(request), run);
  };
  co_return co_await await_job(*app.runtime, std::move(job));
}

}  // namespace

// Each entry returns run_command's awaitable directly; the template arguments fix how the payload
// is read and how the result is written, and the string is the command's name.
asio::awaitable<void> site_get_status(Invocation invocation, AppHandle app) {
  return run_command<contract::Empty, contract::SiteStatus>("site_get_status", std::move(invocation), std::move(app),
                                                            site_get_status_body);
}

asio::awaitable<void> site_save_key(Invocation invocation, AppHandle app) {
  return run_command<contract::SaveSiteKey, contract::SiteStatus>("site_save_key", std::move(invocation),
                                                                  std::move(app), site_save_key_body);
}

asio::awaitable<void> site_refresh_balance(Invocation invocation, AppHandle app) {
  return run_command<contract::CredentialGeneration, contract::SiteStatus>(
      "site_refresh_balance", std::move(invocation), std::move(app), site_refresh_balance_body);
}

asio::awaitable<void> site_remove_key(Invocation invocation, AppHandle app) {
  return run_command<contract::CredentialGeneration, contract::SiteStatus>(
      "site_remove_key", std::move(invocation), std::move(app), site_remove_key_body);
}

asio::awaitable<void> provider_test(Invocation invocation, AppHandle app) {
  return run_command<contract::ProbeRequest, contract::ProbeResult>("provider_test", std::move(invocation),
                                                                    std::move(app), provider_test_body);
}

}  // namespace velquor::desktop
