/*
 * Runs the two endpoint tests through the probe slot. A provider test forwards the front end's
 * request as it came, and a profile test first builds a model probe from the agent's profile. Both
 * wipe the key once the probe job returns, whether or not the slot was free.
 */
#include "desktop/jobs/probe_jobs.hpp"

#include <utility>

#include "core/secret_buffer.hpp"
#include "desktop/jobs/lock_patterns.hpp"

namespace velquor::desktop {

Result<contract::ProbeResult> provider_test_job(ProbeMutex& slot, contract::ProbeRequest request,
                                                const probes::RunProbe& run_probe) {
  auto outcome = probe_job(slot, provider_test_busy_message, [&] { return run_probe(std::move(request)); });
  cleanse(request.key);  // still here when the slot was busy
  return outcome;
}

// codex and opencode speak responses and workbuddy speaks chat completions; the other three break
// out and share the anthropic return after the switch.
Protocol agent_protocol(AgentId agent) {
  switch (agent) {
    case AgentId::codex:
    case AgentId::opencode:
      return Protocol::responses;
    case AgentId::workbuddy:
      return Protocol::chat_completions;
    case AgentId::claude_code:
    case AgentId::deepseek_harness:
    case AgentId::claude_desktop:
      break;
  }
  return Protocol::anthropic;
}

contract::ProbeRequest profile_probe_request(std::string_view api_base, AgentId agent, Protocol protocol,
                                             std::string model, std::string key) {
  contract::ProbeRequest request;
  request.kind = ProbeKind::model;
  request.base_url = std::string(api_base);
  request.protocol = protocol;
  // Only deepseek_harness sends its key as api_key; every other agent sends it as bearer.
  request.auth = agent == AgentId::deepseek_harness ? AuthMethod::api_key : AuthMethod::bearer;
  request.model = std::move(model);
  request.key = std::move(key);
  return request;
}

Result<contract::ProbeResult> profile_test_job(ProbeMutex& slot, std::string_view api_base, AgentId agent,
                                               Protocol protocol, std::string model, std::string key,
                                               const probes::RunProbe& run_probe) {
  auto outcome = probe_job(slot, profile_test_busy_message, [&] {
    return run_probe(profile_probe_request(api_base, agent, protocol, std::move(model), std::move(key)));
  });
  // When the slot was busy the lambda never ran, so key still holds the secret here.
  cleanse(key);
  return outcome;
}

}  // namespace velquor::desktop
