#include "desktop/jobs/probe_jobs.hpp"

#include <utility>

#include "adapters/lib/product_constants.hpp"
#include "core/secret_buffer.hpp"
#include "desktop/jobs/lock_patterns.hpp"

namespace velquor::desktop {

Result<contract::ProbeResult> provider_test_job(ProbeMutex& slot, contract::ProbeRequest request,
                                                const probes::RunProbe& run_probe) {
  auto outcome = probe_job(slot, provider_test_busy_message, [&] { return run_probe(std::move(request)); });
  cleanse(request.key);  // still here when the slot was busy
  return outcome;
}

contract::ProbeRequest profile_probe_request(AgentId agent, Protocol protocol, std::string model, std::string key) {
  contract::ProbeRequest request;
  request.kind = ProbeKind::model;
  request.base_url = std::string(adapters::product_api_origin) + "/v1";
  request.protocol = protocol;
  request.auth = agent == AgentId::deepseek_harness ? AuthMethod::api_key : AuthMethod::bearer;
  request.model = std::move(model);
  request.key = std::move(key);
  return request;
}

Result<contract::ProbeResult> profile_test_job(ProbeMutex& slot, AgentId agent, Protocol protocol, std::string model,
                                               std::string key, const probes::RunProbe& run_probe) {
  auto outcome = probe_job(slot, profile_test_busy_message, [&] {
    return run_probe(profile_probe_request(agent, protocol, std::move(model), std::move(key)));
  });
  cleanse(key);
  return outcome;
}

}  // namespace velquor::desktop
