/*
 * Talks to the usage service over HTTPS. It builds a client with fixed time-outs and a GET request
 * that carries the key in a Bearer Authorization header. The request goes through a gate that
 * judges the status and declared length before any body is read, and the body goes to the usage or
 * token-log parser. usage_queries builds a client for each one-off query, while site_store_opener
 * builds one per site store and wraps it in HttpUsageApi.
 */
#include "infrastructure/site/usage_client.hpp"

#include <chrono>
#include <limits>

#include "adapters/common/product_constants.hpp"
#include "core/url/url.hpp"
#include "infrastructure/http/gated_exchange.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/site/site_key.hpp"
#include "infrastructure/site/site_vault.hpp"
#include "infrastructure/site/usage_reader.hpp"

namespace velquor::site {
namespace {

using namespace std::chrono_literals;

// Wipes the header values of a request, the Authorization text among them.
struct WipedHeaders {
  // Holds a reference, so it must not outlive the request; in read_reply the request is a
  // parameter, which is destroyed after it.
  http::Request& request;
  ~WipedHeaders() {
    for (http::Header& header : request.headers) cleanse(header.value);
  }
};

// Without a reply head the failure is the transport's: a time-out or anything else.
AppError transport_error(const http::Failure& failure) {
  return failure.timed_out ? network_timeout() : network_unavailable();
}

// The limit of one endpoint, with its errors for a declared length over it and for a failed body
// read.
struct BodyRules {
  std::size_t limit;
  AppError declared_too_large;
  AppError read_failed;
};

// Sends the request and reads the body under the rules; a body past the limit comes back with
// limit + 1 bytes for the caller to judge.
Result<SecretBuffer> read_reply(const http::Client& client, http::Request request, const BodyRules& rules) {
  WipedHeaders wiped{request};
  // Only an absolute https URL is sent; anything else is refused as NETWORK_UNAVAILABLE before any
  // connection is made.
  if (const auto parsed = url::parse_absolute(request.url); !parsed || parsed->scheme != "https") {
    return fail(network_unavailable());
  }
  std::optional<AppError> refused;
  auto reply = http::send_gated(
      client, request,
      [&](const http::ReplyHead& head) {
        // The gate sees the head before any body; returning false stops the read, and the recorded
        // error is returned ahead of any failure of the reply.
        if (auto error = usage_status_error(head.status)) {
          refused = std::move(*error);
          return false;
        }
        // Only a declared Content-Length is judged here; a body with no declared length is left
        // for the caller to judge.
        if (head.content_length && *head.content_length > rules.limit) {
          refused = rules.declared_too_large;
          return false;
        }
        return true;
      },
      rules.limit);
  if (refused) return fail(std::move(*refused));
  if (reply.failure) {
    // A failure after the head arrived is a body read failure, e.g. a stall longer than 15 s.
    if (!reply.head) return fail(transport_error(*reply.failure));
    return fail(rules.read_failed);
  }
  return std::move(reply.body);
}

}  // namespace

ServiceEndpoint built_in_service() { return ServiceEndpoint{std::string(adapters::product_api_origin), std::nullopt}; }

std::string usage_url(std::string_view api_origin) { return std::string(api_origin) + "/api/usage/token/"; }
std::string token_log_url(std::string_view api_origin) { return std::string(api_origin) + "/api/log/token"; }

// The time-outs are 5 s to connect, 15 s for the head and 15 s of stall; ca_file is passed through
// unchanged.
http::ClientOptions site_client_options(const ServiceEndpoint& service) {
  http::ClientOptions options;
  options.connect_timeout = 5s;
  options.head_timeout = 15s;
  options.stall_timeout = 15s;
  // The caps are the gate's; the client's own would come before the status is seen.
  options.body_limit = std::numeric_limits<std::uint64_t>::max();
  options.ca_file = service.ca_file;
  return options;
}

// Any exception from building the client becomes NETWORK_UNAVAILABLE.
Result<std::shared_ptr<const http::Client>> site_http_client(const ServiceEndpoint& service) {
  try {
    return std::shared_ptr<const http::Client>(std::make_shared<http::Client>(site_client_options(service)));
  } catch (...) {
    return fail(client_unavailable());
  }
}

// Refuses bytes below 0x20 other than tab, and 0x7F, which cannot stand in a header value; bytes
// of 0x80 and above pass.
Result<http::Request> build_usage_request(std::string url, std::string_view key) {
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return fail(key_not_a_header());
  }
  http::Request request;
  request.method = "GET";
  request.url = std::move(url);
  std::string authorization = "Bearer ";
  authorization.reserve(authorization.size() + key.size());  // one buffer, so no copy is left unwiped
  authorization.append(key);
  request.headers.push_back(http::Header{"Authorization", std::move(authorization)});
  request.headers.push_back(http::Header{"Accept", "application/json"});
  return request;
}

Result<contract::UsageSnapshot> fetch_usage(const http::Client& client, std::string_view api_origin,
                                            const SecretBuffer& key) {
  auto request = TRY(build_usage_request(usage_url(api_origin), key.view()));
  const SecretBuffer body =
      TRY(read_reply(client, std::move(request), BodyRules{usage_body_limit, usage_too_large(), usage_read_failed()}));
  // A body with no declared length that goes past the limit comes back at limit + 1 bytes, and
  // this check catches it.
  if (body.size() > usage_body_limit) return fail(usage_too_large());
  return parse_usage_response(body.view());
}

// The client is built before the key is checked; either failure returns before any request is
// sent.
Result<contract::UsageSnapshot> query_key_usage(const ServiceEndpoint& service, SecretBuffer key) {
  const auto client = TRY(site_http_client(service));
  key = TRY(validate_site_key(std::move(key)));
  return fetch_usage(*client, service.api_origin, key);
}

Result<contract::TokenUsage> fetch_token_log(const http::Client& client, std::string_view api_origin,
                                             const SecretBuffer& key) {
  auto request = TRY(build_usage_request(token_log_url(api_origin), key.view()));
  const SecretBuffer body = TRY(read_reply(
      client, std::move(request), BodyRules{token_log_body_limit, token_log_too_large(), token_log_read_failed()}));
  return parse_token_log(body.view());  // past 8 MiB it refuses the log as malformed
}

Result<contract::TokenUsage> query_token_log(const ServiceEndpoint& service, SecretBuffer key) {
  const auto client = TRY(site_http_client(service));
  key = TRY(validate_site_key(std::move(key)));
  return fetch_token_log(*client, service.api_origin, key);
}

// Each lambda holds its own copy of the endpoint, so the queries do not depend on the argument's
// lifetime.
UsageQueries usage_queries(ServiceEndpoint service) {
  return UsageQueries{
      [service](SecretBuffer key) { return query_key_usage(service, std::move(key)); },
      [service](SecretBuffer key) { return query_token_log(service, std::move(key)); },
  };
}

namespace {

// Keeps the client built at opening, so every balance query of the store reuses it.
class HttpUsageApi final : public UsageApi {
 public:
  HttpUsageApi(std::shared_ptr<const http::Client> client, std::string api_origin)
      : client_(std::move(client)), api_origin_(std::move(api_origin)) {}
  Result<contract::UsageSnapshot> fetch_usage(const SecretBuffer& key) override {
    return site::fetch_usage(*client_, api_origin_, key);
  }

 private:
  std::shared_ptr<const http::Client> client_;
  std::string api_origin_;
};

}  // namespace

OpenSiteStore site_store_opener(ServiceEndpoint service) {
  return [service = std::move(service)](const std::filesystem::path& database) {
    SiteAccountParts parts;
    // The origin the status shows is the built-in one, while requests go to service.api_origin.
    parts.api_origin = std::string(adapters::product_api_origin);
    // Captures service by reference, which holds because open_site_account calls this before the
    // enclosing lambda returns.
    parts.usage = [&service]() -> Result<std::unique_ptr<UsageApi>> {
      auto client = TRY(site_http_client(service));
      return std::unique_ptr<UsageApi>(std::make_unique<HttpUsageApi>(std::move(client), service.api_origin));
    };
    // The credential store is opened here, ahead of both the usage client and the index.
    parts.credential_store = open_site_credential_store();
    return open_site_account(database, std::move(parts));
  };
}

}  // namespace velquor::site
