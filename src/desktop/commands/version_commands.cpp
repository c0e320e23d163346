/*
 * Runs the version probe command. The body copies VersionState's shared flags, snapshots the agent
 * environment on the calling task, and runs detect_agent_version for the requested agent as one
 * blocking-pool job whose result becomes the reply.
 */
#include "desktop/commands/version_commands.hpp"

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/jobs/await_job.hpp"
#include "desktop/lib/app_states.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/versions/version_probe.hpp"

namespace velquor::desktop {
namespace {

asio::awaitable<Result<contract::AgentVersionStatus>> agent_probe_version_body(AppHandle app,
                                                                               contract::ChooseSource request) {
  std::shared_ptr<versions::VersionFlags> flags = app.state<VersionState>().flags;
  // The snapshot is taken before the job is submitted, so the probe sees the environment as it was
  // when the command was handled.
  AgentEnvironment environment = capture_agent_environment();
  auto probe = [flags = std::move(flags), environment = std::move(environment), agent = request.agent_id]() {
    return versions::detect_agent_version(*flags, environment, agent);
  };
  co_return co_await await_job(*app.runtime, std::move(probe));
}

}  // namespace

asio::awaitable<void> agent_probe_version(Invocation invocation, AppHandle app) {
  return run_command<contract::ChooseSource, contract::AgentVersionStatus>(
      "agent_probe_version", std::move(invocation), std::move(app), agent_probe_version_body);
}

}  // namespace velquor::desktop
