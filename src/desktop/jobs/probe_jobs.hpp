#pragma once
// The two endpoint-test jobs. Both take ProbeState by try-lock, so one test runs at a time across
// provider_test and profile_test, and hold it for the whole probe.

#include <string>
#include <string_view>

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "desktop/lib/app_states.hpp"
#include "infrastructure/probes/run_probe.hpp"

namespace velquor::desktop {

// The request exactly as the front end sent it.
Result<contract::ProbeResult> provider_test_job(ProbeMutex& slot, contract::ProbeRequest request,
                                                const probes::RunProbe& run_probe);

// The protocol each agent speaks to the Velquor service, so the test asks as the agent would.
Protocol agent_protocol(AgentId agent);

// A model probe of the Velquor service's own inference API (`api_base`: its API origin followed
// by "/v1", whatever the inferenceBaseUrl setting says), with the key and model of the agent's
// profile.
contract::ProbeRequest profile_probe_request(std::string_view api_base, AgentId agent, Protocol protocol,
                                             std::string model, std::string key);

Result<contract::ProbeResult> profile_test_job(ProbeMutex& slot, std::string_view api_base, AgentId agent,
                                               Protocol protocol, std::string model, std::string key,
                                               const probes::RunProbe& run_probe);

}  // namespace velquor::desktop
