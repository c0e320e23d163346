// The endpoint-test jobs: the request that profile_test probes, and the shared try-lock with each
// command's own busy message. Also the per-agent version flags.

#include <gtest/gtest.h>

#include <map>

#include "adapters/common/product_constants.hpp"
#include "desktop/jobs/probe_jobs.hpp"

namespace velquor::desktop {
namespace {

// For every agent, agent_protocol must match the table. profile_probe_request builds a model probe
// that carries the given base URL, protocol, model and key unchanged. Its auth is api_key for
// deepseek_harness and bearer for every other agent.
TEST(ProbeJobsTest, ProfileTestProbesTheServiceWithTheAgentsProtocolAndAuthStyle) {
  const std::string base = std::string(adapters::product_api_origin) + "/v1";
  const std::map<AgentId, Protocol> protocols = {
      {AgentId::codex, Protocol::responses},         {AgentId::claude_code, Protocol::anthropic},
      {AgentId::opencode, Protocol::responses},      {AgentId::deepseek_harness, Protocol::anthropic},
      {AgentId::workbuddy, Protocol::chat_completions}, {AgentId::claude_desktop, Protocol::anthropic}};
  // protocols.at throws for any agent in all_agents that is missing from the table, so a new agent
  // fails this test until it is added.
  for (const AgentId agent : all_agents) {
    EXPECT_EQ(agent_protocol(agent), protocols.at(agent)) << record::enum_text(agent);
    // Anthropic is passed for every agent, including those whose own protocol differs, so the
    // request's protocol comes from this argument and not from agent_protocol.
    const auto request = profile_probe_request(base, agent, Protocol::anthropic, "claude-x", "sk-123");
    EXPECT_EQ(request.kind, ProbeKind::model);
    EXPECT_EQ(request.base_url, base);
    EXPECT_EQ(request.protocol, Protocol::anthropic);
    EXPECT_EQ(request.auth, agent == AgentId::deepseek_harness ? AuthMethod::api_key : AuthMethod::bearer)
        << record::enum_text(agent);
    EXPECT_EQ(request.model, "claude-x");
    EXPECT_EQ(request.key, "sk-123");
  }
}

// Both probe commands share one slot. While it is held, each is refused with its own busy message
// and run_probe is never called. Once it is free, both run.
TEST(ProbeJobsTest, OneTestAtATimeAcrossBothCommandsEachWithItsMessage) {
  ProbeMutex slot;
  int probes = 0;
  const probes::RunProbe run_probe = [&](contract::ProbeRequest) -> Result<contract::ProbeResult> {
    ++probes;
    return contract::ProbeResult{};
  };
  {
    // Holding the slot until the end of this block stands in for a probe already running.
    auto held = slot.try_lock();
    ASSERT_TRUE(held.has_value());
    auto provider = provider_test_job(slot, contract::ProbeRequest{}, run_probe);
    ASSERT_FALSE(provider.has_value());
    EXPECT_EQ(provider.error(), make_app_error("PROBE_BUSY", "已有测试正在运行，请等待完成。", true));
    auto profile = profile_test_job(slot, "https://api.example/v1", AgentId::codex, Protocol::responses, "m", "k", run_probe);
    ASSERT_FALSE(profile.has_value());
    EXPECT_EQ(profile.error(), make_app_error("PROBE_BUSY", "已有测试正在运行，请稍后再试。", true));
  }
  EXPECT_EQ(probes, 0);
  EXPECT_TRUE(provider_test_job(slot, contract::ProbeRequest{}, run_probe).has_value());
  EXPECT_TRUE(profile_test_job(slot, "https://api.example/v1", AgentId::codex, Protocol::responses, "m", "k", run_probe).has_value());
  // Exactly two probes ran, one per command, and both ran only after the slot was released.
  EXPECT_EQ(probes, 2);
}

TEST(ProbeJobsTest, VersionFlagIsPerAgentAndFreeAgainAfterTheProbe) {
  versions::VersionFlags flags{};
  {
    // The claim holds this agent's flag until the end of the block.
    auto opencode = versions::claim_agent_flag(flags, AgentId::opencode);
    ASSERT_TRUE(opencode.has_value());
    EXPECT_TRUE(flags[agent_index(AgentId::opencode)].load());
    EXPECT_FALSE(versions::claim_agent_flag(flags, AgentId::opencode).has_value());
    EXPECT_TRUE(flags[agent_index(AgentId::opencode)].load()) << "a refused probe leaves the flag to its holder";
    // Each agent has its own flag, so a probe for another agent can be claimed at the same time.
    EXPECT_TRUE(versions::claim_agent_flag(flags, AgentId::codex).has_value());
  }
  // Every flag is clear once the claims are destroyed at the closing brace.
  for (const auto& flag : flags) EXPECT_FALSE(flag.load());
}

}  // namespace
}  // namespace velquor::desktop
