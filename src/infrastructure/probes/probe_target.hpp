#pragma once
// What an endpoint test may send where: the address checks, the endpoint path of a model probe,
// and the key and model checks. Pure.

#include <string>
#include <string_view>

#include "core/enumerations.hpp"
#include "core/result.hpp"
#include "core/url/url.hpp"

namespace velquor::probes {

inline constexpr std::size_t max_base_url_bytes = 2048;
inline constexpr std::size_t max_key_bytes = 8192;
inline constexpr std::size_t max_model_bytes = 256;

// The address as typed: trimmed and parsed, HTTPS (or HTTP to a loopback name), a host, no user,
// password, query or fragment, and at most 2048 bytes as received. PROBE_URL.
Result<url::Url> check_probe_address(std::string_view base_url);

// True for plain HTTP to "localhost", "127.0.0.1" or "[::1]".
bool is_loopback_http(const url::Url& address);

// The address a model probe of `protocol` requests. PROBE_URL_PROTOCOL when the path already names
// another protocol's endpoint.
Result<url::Url> model_endpoint(url::Url address, Protocol protocol);

// The trimmed key or model. PROBE_KEY / PROBE_MODEL.
Result<std::string_view> check_probe_key(std::string_view key);
Result<std::string_view> check_probe_model(std::string_view model);

}  // namespace velquor::probes
