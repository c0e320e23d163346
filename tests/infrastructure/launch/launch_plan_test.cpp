// The Windows launch plan for the six agents: which target wins and the process that starts it.

#include "infrastructure/launch/launch_plan.hpp"

#include <gtest/gtest.h>

namespace velquor::launch {
namespace {

// Every planned launch in this file expects this home folder as its working directory, so the
// expected value at the end of the loop depends on it.
AgentEnvironment windows_environment() {
  AgentEnvironment env;
  env.os = "windows";
  env.home = "C:\\Users\\Ana";
  return env;
}

// Shorthands for targets found on disk; a Store answer is passed to choose_launch_target
// separately, as the store identity string.
LaunchTarget cli(std::string path) { return {TargetKind::command_line_tool, std::move(path)}; }
LaunchTarget desktop(std::string path) { return {TargetKind::desktop_application, std::move(path)}; }

// Each case gives choose_launch_target a store identity, an installed target, both or neither,
// then checks the process that plan_launch builds from the winner. Per the cases, a store identity
// beats an installed target for codex and claude_desktop, while claude_code ignores it.
// Command-line targets get a new console and cli mode; the rest keep desktop mode and no console.
TEST(LaunchPlan, EachAgentStartsWhatItsTableSays) {
  const std::string codex_store = "OpenAI.Codex_2p2nqsd0c76g0!App";
  const std::string claude_store = "Claude_pzs8sxrjxfjjc!Claude";
  struct Case {
    std::string name;
    AgentId agent;
    std::optional<std::string> store;
    std::optional<LaunchTarget> installed;
    // Expected: none for "not installed".
    std::optional<std::string> program;
    std::vector<std::string> arguments;
    bool console = false;
    contract::LaunchMode mode = contract::LaunchMode::desktop;
  };
  // Cases that leave console and mode at their defaults expect a desktop launch without a new
  // console; an empty program means choose_launch_target must answer nothing.
  const std::vector<Case> cases = {
      {"codex from the Store", AgentId::codex, codex_store, cli("C:\\npm\\codex.cmd"), "C:\\Windows\\explorer.exe",
       {"shell:AppsFolder\\" + codex_store}},
      {"codex through npm", AgentId::codex, std::nullopt, cli("C:\\npm\\codex.cmd"), "C:\\npm\\codex.cmd", {}, true,
       contract::LaunchMode::cli},
      {"claude_code ignores a Store answer", AgentId::claude_code, claude_store, cli("C:\\npm\\claude.cmd"),
       "C:\\npm\\claude.cmd", {}, true, contract::LaunchMode::cli},
      {"opencode", AgentId::opencode, std::nullopt, cli("C:\\bin\\opencode.exe"), "C:\\bin\\opencode.exe", {}, true,
       contract::LaunchMode::cli},
      {"harness desktop first", AgentId::deepseek_harness, std::nullopt, desktop("C:\\Apps\\Harness\\Harness.exe"),
       "C:\\Apps\\Harness\\Harness.exe", {}},
      {"harness command line", AgentId::deepseek_harness, std::nullopt, cli("C:\\npm\\dsh.cmd"), "C:\\npm\\dsh.cmd",
       {}, true, contract::LaunchMode::cli},
      {"workbuddy desktop", AgentId::workbuddy, std::nullopt, desktop("C:\\Apps\\WorkBuddy\\WorkBuddy.exe"),
       "C:\\Apps\\WorkBuddy\\WorkBuddy.exe", {}},
      {"workbuddy not installed", AgentId::workbuddy, std::nullopt, std::nullopt, std::nullopt, {}},
      {"claude_desktop from the Store", AgentId::claude_desktop, claude_store, desktop("C:\\Apps\\Claude\\claude.exe"),
       "C:\\Windows\\explorer.exe", {"shell:AppsFolder\\" + claude_store}},
      {"claude_desktop installed", AgentId::claude_desktop, std::nullopt, desktop("C:\\Apps\\Claude\\claude.exe"),
       "C:\\Apps\\Claude\\claude.exe", {}},
      {"claude_desktop nowhere", AgentId::claude_desktop, std::nullopt, std::nullopt, std::nullopt, {}},
  };
  // The system root, the application's own environment block and the joined tool PATH. A Store
  // launch runs explorer.exe under that root with a shell:AppsFolder argument.
  const LaunchFacts facts{"C:\\Windows", {{"Path", "C:\\Windows"}, {"TEMP", "C:\\Temp"}}, "C:\\Windows;C:\\npm;C:\\Users\\Ana\\AppData\\Roaming\\npm"};
  for (const Case& c : cases) {
    const auto target = choose_launch_target(c.agent, c.store, c.installed);
    // A missing target and an expected "not installed" must agree before any plan is checked, so
    // the loop goes on only with a target.
    ASSERT_EQ(target.has_value(), c.program.has_value()) << c.name;
    if (!target) continue;
    const auto plan = plan_launch(*target, windows_environment(), facts);
    ASSERT_TRUE(plan) << c.name;
    EXPECT_EQ(plan->process.program, *c.program) << c.name;
    EXPECT_EQ(plan->process.arguments, c.arguments) << c.name;
    EXPECT_EQ(plan->process.new_console, c.console) << c.name;
    EXPECT_EQ(plan->mode, c.mode) << c.name;
    EXPECT_EQ(plan->process.working_directory, std::optional<std::string>("C:\\Users\\Ana")) << c.name;
    // Only console launches carry an environment: the application's block with the value of its
    // Path entry replaced by facts.tool_path. The entry keeps its own spelling "Path", and TEMP is
    // unchanged.
    if (c.console) {
      // The application's own environment with PATH replaced, nothing else changed.
      const platform::EnvironmentBlock expected = {{"Path", *facts.tool_path}, {"TEMP", "C:\\Temp"}};
      EXPECT_EQ(plan->process.environment, std::optional<platform::EnvironmentBlock>(expected)) << c.name;
    } else {
      // Desktop and Store launches leave the environment unset.
      EXPECT_FALSE(plan->process.environment) << c.name;
    }
  }
}

// Empty facts have no system root, so the Store launch fails. A command-line tool with a root but
// no joinable PATH fails too. Both report AGENT_LAUNCH_FAILED.
TEST(LaunchPlan, FailsWithoutSystemRootOrAJoinablePath) {
  const auto env = windows_environment();
  const auto store = plan_launch({TargetKind::store_application, "Claude_x!Claude"}, env, LaunchFacts{});
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().code, "AGENT_LAUNCH_FAILED");
  const auto tool = plan_launch(cli("C:\\npm\\codex.cmd"), env, LaunchFacts{"C:\\Windows", {}, std::nullopt});
  ASSERT_FALSE(tool);
  EXPECT_EQ(tool.error().code, "AGENT_LAUNCH_FAILED");
  // Without a home folder the application's own working folder is kept.
  AgentEnvironment homeless = env;
  homeless.home.reset();
  // The plan is dereferenced without a check: a desktop target needs neither fact, so its plan
  // succeeds even with empty facts.
  EXPECT_FALSE(plan_launch(desktop("C:\\a.exe"), homeless, LaunchFacts{})->process.working_directory);
}

}  // namespace
}  // namespace velquor::launch
