// The endpoint probe against plain-HTTP stand-ins of the three protocols on 127.0.0.1: what is
// sent, how each answer is classified, and that the key never comes back.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json/reader.hpp"
#include "core/record/writer.hpp"
#include "infrastructure/http/loopback_servers.hpp"
#include "infrastructure/http/scoped_system_proxy.hpp"
#include "infrastructure/probes/probe_endpoint.hpp"
#include "infrastructure/probes/probe_errors.hpp"

namespace velquor::probes {
namespace {

using velquor::testing::LoopbackServer;
using velquor::testing::RawServer;

// The key that every model request carries. The canned answers below echo it, so each test can
// check that it comes back masked and never in the written result.
const std::string key = "sk-probe-secret-7788";

struct Seen {
  std::string method;
  std::string path;
  std::string body;
  std::map<std::string, std::string> headers;
};

// One provider on loopback: answers every path with the reply set for the test.
class Provider {
 public:
  // The handler runs on the server's thread. It records the request under the mutex, may stall,
  // and then answers with whatever status and body the test last set. The tests change those
  // fields only between probes, never while a request is in flight.
  Provider() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex);
        seen.push_back(Seen{request.method, request.path, request.body, {}});
        for (const auto& [name, value] : request.headers) seen.back().headers[name] = value;
      }
      // Waits on the server's gate for up to ten seconds, far past the 400 ms head and stall
      // timeouts of quick_client, so the probe sees no answer in time.
      if (stall) server.gate.wait_for(std::chrono::seconds(10));
      response.status = status;
      // A 3xx answer carries a Location to another port, so it looks like a real redirect.
      // ClassifiesEveryAnswer expects it to end as a status error.
      if (status >= 300 && status < 400) response.set_header("Location", "http://127.0.0.1:1/elsewhere");
      response.set_content(body, "application/json");
    };
    // The ".*" pattern matches every path, for GET (used by reachability probes) and POST (used by
    // model probes) alike.
    server.routes().Get(".*", handler);
    server.routes().Post(".*", handler);
    server.start();
  }
  std::string origin() { return server.origin(); }
  // Precondition: at least one request has been seen, since back() is taken without a check.
  Seen last() {
    std::lock_guard lock(mutex);
    return seen.back();
  }

  LoopbackServer server{LoopbackServer::Kind::http};
  std::mutex mutex;
  std::vector<Seen> seen;
  int status = 200;
  std::string body;
  bool stall = false;
};

// The model and the key are wrapped in spaces, so every probe also shows they are trimmed. The
// body must name "probe-model" and the headers must carry the bare key.
contract::ProbeRequest model_request(const std::string& base_url, Protocol protocol, AuthMethod auth = AuthMethod::bearer) {
  return contract::ProbeRequest{ProbeKind::model, base_url, protocol, auth, " probe-model ", " " + key + " "};
}

// Keeps the production options but checks the five-second connect timeout. It then cuts the head
// and stall timeouts to 400 ms, so the stalled provider fails fast.
http::Client quick_client() {
  http::ClientOptions options = probe_client_options();
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(5));
  options.head_timeout = std::chrono::milliseconds(400);
  options.stall_timeout = std::chrono::milliseconds(400);
  return http::Client(options);
}

// The result as it would be written out; the tests search this text for the raw key.
std::string written(const contract::ProbeResult& result) { return record::to_compact_json(result); }

TEST(ProbeEndpoint, SendsEachProtocolsRequestAndReadsItsText) {
  Provider provider;
  struct Case {
    Protocol protocol;
    AuthMethod auth;
    const char* path;
    const char* body;
    const char* answer;
  };
  // One case per protocol and authentication pair, with the exact request body and an answer that
  // echoes the key. The anthropic bearer case has a null body, so only its path and headers are
  // compared.
  const Case cases[] = {
      {Protocol::responses, AuthMethod::api_key, "/v1/responses",
       R"({"input":"Reply with exactly OK. Do not use any tools.","max_output_tokens":128,"model":"probe-model","store":false,"stream":false})",
       R"({"status":"completed","output":[{"content":[{"type":"output_text","text":"OK, sk-probe-secret-7788"}]}]})"},
      {Protocol::anthropic, AuthMethod::api_key, "/v1/messages",
       R"({"max_tokens":128,"messages":[{"content":"Reply with exactly OK. Do not use any tools.","role":"user"}],"model":"probe-model","stream":false})",
       R"({"content":[{"type":"text","text":"OK, sk-probe-secret-7788"}]})"},
      {Protocol::anthropic, AuthMethod::bearer, "/v1/messages", nullptr,
       R"({"content":[{"type":"text","text":"OK, sk-probe-secret-7788"}]})"},
      {Protocol::chat_completions, AuthMethod::api_key, "/v1/chat/completions",
       R"({"max_completion_tokens":1024,"messages":[{"content":"Reply with exactly OK. Do not use any tools.","role":"user"}],"model":"probe-model","stream":false})",
       R"({"choices":[{"finish_reason":"stop","message":{"content":"OK, sk-probe-secret-7788"}}]})"},
  };
  const auto client = quick_client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Only the answer changes between cases; the status stays 200.
    provider.body = c.answer;
    auto result = probe_endpoint(model_request(provider.origin(), c.protocol, c.auth), client);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, contract::ProbeStatus::model_ok);
    // The echoed key in the model's text is replaced by "[API Key]".
    EXPECT_EQ(result->reply, "OK, [API Key]");
    EXPECT_EQ(result->endpoint, provider.origin() + c.path);
    EXPECT_EQ(result->http_status, 200);
    EXPECT_FALSE(result->error);
    // The key must be absent from the whole serialized result, not only from the reply field.
    EXPECT_EQ(written(*result).find(key), std::string::npos);
    Seen seen = provider.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, c.path);
    if (c.body != nullptr) {
      EXPECT_EQ(seen.body, c.body);
    }
    EXPECT_EQ(seen.headers["accept"], "application/json");
    EXPECT_EQ(seen.headers["accept-encoding"], "identity");
    EXPECT_EQ(seen.headers["content-type"], "application/json");
    const bool anthropic = c.protocol == Protocol::anthropic;
    // The anthropic-version header is sent for the anthropic protocol and for no other.
    EXPECT_EQ(seen.headers.count("anthropic-version"), anthropic ? 1u : 0u);
    // x-api-key only for the anthropic protocol with key authentication; a bearer header otherwise.
    if (anthropic && c.auth == AuthMethod::api_key) {
      EXPECT_EQ(seen.headers["x-api-key"], key);
      EXPECT_EQ(seen.headers.count("Authorization"), 0u);
    } else {
      EXPECT_EQ(seen.headers["Authorization"], "Bearer " + key);
      EXPECT_EQ(seen.headers.count("x-api-key"), 0u);
    }
  }
}

TEST(ProbeEndpoint, ReachabilityAcceptsAnyAnswerAndSendsNoCredentials) {
  Provider provider;
  // A 404 answer still counts as reachable, because reachability only needs some HTTP answer.
  provider.status = 404;
  auto result = probe_endpoint(contract::ProbeRequest{ProbeKind::reachability, provider.origin() + "/any/path?", Protocol::responses,
                                                      AuthMethod::bearer, "", ""},
                               quick_client());
  EXPECT_EQ(result.error(), address_not_allowed()) << "a bare question mark is a query";
  // Surrounding spaces are trimmed and the path is requested as given, without the protocol's
  // endpoint suffix.
  result = probe_endpoint(contract::ProbeRequest{ProbeKind::reachability, " " + provider.origin() + "/any/path ",
                                                 Protocol::responses, AuthMethod::bearer, "", ""},
                          quick_client());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, contract::ProbeStatus::reachable);
  EXPECT_EQ(result->http_status, 404);
  EXPECT_FALSE(result->reply);
  EXPECT_FALSE(result->error);
  EXPECT_EQ(provider.last().method, "GET");
  EXPECT_EQ(provider.last().path, "/any/path");
  // Reachability sends no Authorization header even though the request names bearer
  // authentication.
  EXPECT_EQ(provider.last().headers.count("Authorization"), 0u);
  // checked_at is written with a zero UTC offset.
  EXPECT_TRUE(result->checked_at.ends_with("+00:00")) << result->checked_at;
}

TEST(ProbeEndpoint, ClassifiesEveryAnswer) {
  Provider provider;
  const auto client = quick_client();
  struct Case {
    int status;
    std::string body;
    AppError error;
  };
  const std::string text_reply = R"({"choices":[{"finish_reason":"stop","message":{"content":"OK"}}]})";
  std::string exact = text_reply;
  // Pads the valid reply with JSON whitespace to exactly probe_body_limit bytes. The case "exact +
  // ' '" is one byte over and must fail, while "exact" itself must still pass at the end.
  exact.append(probe_body_limit - exact.size(), ' ');
  const Case cases[] = {
      {401, text_reply, *probe_status_error(401)},
      {403, text_reply, *probe_status_error(403)},
      {404, text_reply, *probe_status_error(404)},
      {429, text_reply, *probe_status_error(429)},
      {302, text_reply, *probe_status_error(302)},
      {400, text_reply, *probe_status_error(400)},
      {500, text_reply, *probe_status_error(500)},
      {200, "not json", probe_invalid_response()},
      {200, R"({"choices":[{"finish_reason":"length","message":{"content":"OK"}}]})", probe_invalid_response()},
      {200, R"({"error":{"message":"x"},"choices":[{"finish_reason":"stop","message":{"content":"OK"}}]})",
       probe_invalid_response()},
      {200, exact + " ", probe_body_too_large()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    provider.status = c.status;
    provider.body = c.body;
    auto result = probe_endpoint(model_request(provider.origin(), Protocol::chat_completions), client);
    ASSERT_TRUE(result) << result.error();
    // Each answer gives a result, not an error, with status failed, the HTTP status kept and no
    // reply. An error is returned only for bad input.
    EXPECT_EQ(result->status, contract::ProbeStatus::failed);
    EXPECT_EQ(result->http_status, c.status);
    EXPECT_EQ(result->error, c.error);
    EXPECT_FALSE(result->reply);
  }
  // The limit is inclusive: a body of exactly probe_body_limit bytes is still read and accepted.
  provider.status = 200;
  provider.body = exact;
  EXPECT_EQ(probe_endpoint(model_request(provider.origin(), Protocol::chat_completions), client)->status,
            contract::ProbeStatus::model_ok);
}

TEST(ProbeEndpoint, NoAnswerIsATimeOutOrANetworkFailure) {
  Provider provider;
  provider.stall = true;
  const auto client = quick_client();
  auto late = probe_endpoint(model_request(provider.origin(), Protocol::responses), client);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->error, probe_timeout());
  // No answer arrived, so no HTTP status is recorded.
  EXPECT_FALSE(late->http_status);
  int closed_port = 0;
  {
    // The raw server is destroyed at the end of this scope, so its port is free and a connection
    // to it is expected to be refused.
    RawServer gone("");
    closed_port = gone.port();
  }
  auto refused = probe_endpoint(model_request("http://127.0.0.1:" + std::to_string(closed_port), Protocol::responses), client);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, probe_network());
  EXPECT_FALSE(refused->http_status);
  // The head promises 100 bytes of body, but only a fragment follows. The status is known while
  // the body fails.
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"choices\"");
  auto broken = probe_endpoint(model_request(cut.origin(), Protocol::chat_completions), client);
  EXPECT_EQ(broken->error, probe_body_failed());
  EXPECT_EQ(broken->http_status, 200);
}

TEST(ProbeEndpoint, InputErrorsComeBackBeforeAnythingIsSent) {
  Provider provider;
  const auto client = quick_client();
  // A base address already ending in another endpoint is refused before any request is made.
  EXPECT_EQ(probe_endpoint(model_request(provider.origin() + "/v1/models", Protocol::responses), client).error(),
            address_names_another_protocol());
  auto bad_key = model_request(provider.origin(), Protocol::responses);
  // A tab inside the key is refused, although leading and trailing spaces would only be trimmed.
  bad_key.key = "sk-a\tb";
  EXPECT_EQ(probe_endpoint(bad_key, client).error(), probe_key_invalid());
  auto bad_model = model_request(provider.origin(), Protocol::responses);
  bad_model.model = "  ";
  EXPECT_EQ(probe_endpoint(bad_model, client).error(), probe_model_invalid());
  // Plain HTTP to a host that is not loopback is refused.
  EXPECT_EQ(probe_endpoint(model_request("http://example.com", Protocol::responses), client).error(), address_not_allowed());
  // None of the input errors above reached the provider.
  EXPECT_TRUE(provider.seen.empty());
}

TEST(ProbeEndpoint, RunProbeGoesStraightToLoopbackWhateverTheProxySays) {
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  Provider provider;
  provider.body = R"({"content":[{"type":"text","text":"OK"}]})";
  auto result = [&] {
    // The system proxy setting lasts only for the lambda. run_probe builds its own client, so this
    // checks that the client ignores the proxy for loopback.
    testing::ScopedSystemProxy system_proxy(proxy.port());
    return run_probe(model_request(provider.origin(), Protocol::anthropic, AuthMethod::api_key));
  }();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, contract::ProbeStatus::model_ok);
  EXPECT_EQ(proxy.connections(), 0) << "a key never travels to a proxy in clear";
}

}  // namespace
}  // namespace velquor::probes
