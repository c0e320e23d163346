#pragma once
// The endpoint test itself: checks the request, sends one request and classifies the answer.
// Input errors come back as AppError; whatever happens on the network is a ProbeResult with
// status `failed` and its error. The key never leaves in the result and is wiped on every road.

#include <memory>
#include <optional>
#include <string>

#include "core/contract/general_payloads.hpp"
#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "infrastructure/http/http_client.hpp"
#include "infrastructure/probes/run_probe.hpp"

namespace velquor::probes {

inline constexpr std::size_t probe_body_limit = 262144;

// Connect within 5 s, the whole request within 25 s, redirects never followed. A CA file
// replaces the system's trust store (the test build's stand-in of the service).
http::ClientOptions probe_client_options(std::optional<std::string> ca_file = std::nullopt);

Result<contract::ProbeResult> probe_endpoint(contract::ProbeRequest request, const http::Client& client);

// Builds the probe's client (PROBE_CLIENT) and runs probe_endpoint.
Result<contract::ProbeResult> run_probe(contract::ProbeRequest request,
                                        std::optional<std::string> ca_file = std::nullopt);

}  // namespace velquor::probes
