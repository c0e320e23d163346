#include "desktop/commands/launch_commands.hpp"

#include "core/contract/general_results.hpp"
#include "core/contract/profile_payloads.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/jobs/await_job.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/launch/launch_plan.hpp"
#include "infrastructure/versions/version_runner.hpp"
#include "platform/environment.hpp"

namespace velquor::desktop {
namespace {

// The Store app's id, when the agent comes from the Store and the query found it installed. A
// query that fails or prints anything else only moves on to the installation search.
std::optional<std::string> store_app_id(AgentId agent) {
  const auto package = launch::store_package_name(agent);
  if (!package) return std::nullopt;
  auto output = versions::run_hidden_powershell(launch::appx_query_script(*package));
  if (!output) return std::nullopt;
  return launch::parse_appx_app_id(*output, *package);
}

Result<contract::LaunchResult> launch_on_windows(const AgentEnvironment& env, AgentId agent) {
  auto store = store_app_id(agent);
  auto installed = store ? std::nullopt : launch::find_launch_target(env, agent);
  const auto target = launch::choose_launch_target(agent, std::move(store), std::move(installed));
  if (!target) return fail(launch::agent_not_installed());
  launch::LaunchFacts facts;
  facts.system_root = platform::read_environment_variable("SystemRoot");
  facts.own_environment = platform::environment_variables();
  if (target->kind == launch::TargetKind::command_line_tool) facts.tool_path = launch::launch_path(env, target->value);
  const launch::LaunchPlan plan = TRY(launch::plan_launch(*target, env, facts));
  // The tool runs on its own: nothing waits for it, signals it or reads its output.
  if (!platform::start_detached(plan.process)) return fail(launch::agent_launch_failed());
  return contract::LaunchResult{agent, plan.mode};
}

asio::awaitable<Result<contract::LaunchResult>> launch_body(AppHandle app, contract::LaunchRequest request) {
  AgentEnvironment environment = capture_agent_environment();
  if (environment.os != "windows") co_return fail(launch::agent_launch_unsupported());
  // The Store query is a child process of up to 15 seconds: it runs off the command threads.
  auto job = [environment = std::move(environment), agent = request.agent_id] {
    return launch_on_windows(environment, agent);
  };
  co_return co_await await_job(*app.runtime, std::move(job));
}

}  // namespace

asio::awaitable<void> agent_launch(Invocation invocation, AppHandle app) {
  return run_command<contract::LaunchRequest, contract::LaunchResult>("agent_launch", std::move(invocation),
                                                                      std::move(app), launch_body);
}

}  // namespace velquor::desktop
