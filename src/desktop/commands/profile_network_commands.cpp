#include "desktop/commands/profile_network_commands.hpp"

#include <optional>
#include <utility>

#include "core/contract/general_results.hpp"
#include "core/contract/profile_payloads.hpp"
#include "core/contract/profile_results.hpp"
#include "core/secret_buffer.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/jobs/probe_jobs.hpp"
#include "desktop/jobs/profile_jobs.hpp"
#include "desktop/jobs/usage_query.hpp"

namespace velquor::desktop {
namespace {

using profiles::ProfileService;

asio::awaitable<Result<contract::ProbeResult>> profile_test_body(AppHandle app, contract::TestProfile request) {
  const AgentId agent = request.agent_id;
  // The draft is read for its revision check and its saved key; its model and advanced settings
  // are dropped, since the model being edited is the one tested.
  auto read = [agent, revision = std::move(request.revision)](ProfileService& service) mutable {
    return service.read_profile_draft(agent, std::move(revision));
  };
  auto draft = co_await run_profile_job(app, std::move(read));
  if (!draft) {
    if (request.key) cleanse(*request.key);
    co_return fail(std::move(draft.error()));
  }
  // A key in the payload is tested even when it is empty; only null means the saved one.
  std::string key;
  if (request.key) {
    key = std::move(*request.key);
    cleanse(draft->key);
  } else {
    key = std::move(draft->key);
  }

  const ProbeState& probe = app.state<ProbeState>();
  auto test = [slot = probe.slot, run = probe.run_probe, base = probe.service_api_base, agent,
               model = std::move(request.model), key = std::move(key)]() mutable {
    return profile_test_job(*slot, base, agent, agent_protocol(agent), std::move(model), std::move(key), run);
  };
  co_return co_await await_job(*app.runtime, std::move(test));
}

asio::awaitable<Result<contract::ProfileCard>> profile_usage_body(AppHandle app, contract::ProfileRequest request) {
  const AgentId agent = request.agent_id;
  auto read = [agent, revision = std::move(request.revision)](ProfileService& service) mutable {
    return service.usage_key_for_profile(agent, std::move(revision));
  };
  auto key = co_await run_profile_job(app, std::move(read));
  if (!key) co_return fail(std::move(key.error()));

  // No lock and no UPDATE_BUSY check: the two requests run while other commands go on.
  auto query = [usage = app.state<SiteState>().usage, key = std::move(*key)]() mutable -> Result<UsageQueryOutcome> {
    return profile_usage_query_job(std::move(key), *usage);
  };
  auto queried = co_await await_job(*app.runtime, std::move(query));
  if (!queried) co_return fail(std::move(queried.error()));

  // The key's buffer goes with the job and is wiped when it ends, whatever the outcome.
  auto attach = [agent, outcome = std::move(*queried)](ProfileService& service) mutable {
    return service.attach_profile_usage(agent, outcome.key.view(), std::move(outcome.results.usage),
                                        std::move(outcome.results.token_usage));
  };
  co_return co_await run_profile_job(app, std::move(attach));
}

}  // namespace

asio::awaitable<void> profile_test(Invocation invocation, AppHandle app) {
  return run_command<contract::TestProfile, contract::ProbeResult>("profile_test", std::move(invocation),
                                                                   std::move(app), profile_test_body);
}

asio::awaitable<void> profile_usage(Invocation invocation, AppHandle app) {
  return run_command<contract::ProfileRequest, contract::ProfileCard>("profile_usage", std::move(invocation),
                                                                      std::move(app), profile_usage_body);
}

}  // namespace velquor::desktop
