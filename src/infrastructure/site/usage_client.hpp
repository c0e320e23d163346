#pragma once
// The HTTPS client of the Velquor service's usage and token-log endpoints: one GET each with the
// key as a bearer token, redirects never followed, statuses and transport failures mapped to the
// site's errors, replies bounded before they are read.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/contract/general_results.hpp"
#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "infrastructure/http/http_client.hpp"
#include "infrastructure/site/site_account.hpp"
#include "infrastructure/site/site_store.hpp"
#include "infrastructure/site/usage_queries.hpp"

namespace velquor::site {

// Where the client sends: the service's HTTPS origin and, for tests, the certificate to trust
// instead of the system's (verification itself always stays on).
struct ServiceEndpoint {
  std::string api_origin;
  std::optional<std::string> ca_file;
};

// The origin built into the application, trusted through the system's store.
ServiceEndpoint built_in_service();

std::string usage_url(std::string_view api_origin);
std::string token_log_url(std::string_view api_origin);

// Connect within 5 s, the reply head within 15 s, no pause of the body longer than 15 s.
http::ClientOptions site_client_options(const ServiceEndpoint& service);
// A client with those options. NETWORK_UNAVAILABLE.
Result<std::shared_ptr<const http::Client>> site_http_client(const ServiceEndpoint& service);

// A GET of `url` with "Authorization: Bearer <key>" and "Accept: application/json".
// INPUT_INVALID ("Key 无法用于认证请求。") for a key no header may hold.
Result<http::Request> build_usage_request(std::string url, std::string_view key);

Result<contract::UsageSnapshot> fetch_usage(const http::Client& client, std::string_view api_origin,
                                            const SecretBuffer& key);

Result<contract::TokenUsage> fetch_token_log(const http::Client& client, std::string_view api_origin,
                                             const SecretBuffer& key);

// A tool's own key: a client of its own, the key checked and wiped.
Result<contract::UsageSnapshot> query_key_usage(const ServiceEndpoint& service, SecretBuffer key);
Result<contract::TokenUsage> query_token_log(const ServiceEndpoint& service, SecretBuffer key);
UsageQueries usage_queries(ServiceEndpoint service);

// The site account over this client and the system's credential store. Its status names the
// built-in origin, wherever `service` sends the requests (a test build's stand-in).
OpenSiteStore site_store_opener(ServiceEndpoint service);

}  // namespace velquor::site
