#pragma once
// One endpoint test: builds its own HTTP client (no redirects, connect limit 5 s, whole request
// 25 s) and probes the endpoint. Network and HTTP failures are results with status `failed`;
// the errors are for a request that cannot be made (PROBE_CLIENT, PROBE_URL, PROBE_URL_PROTOCOL,
// PROBE_KEY, PROBE_MODEL). The caller holds ProbeState for the whole call.

#include <functional>

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/result.hpp"

namespace velquor::probes {

using RunProbe = std::function<Result<contract::ProbeResult>(contract::ProbeRequest request)>;

}  // namespace velquor::probes
