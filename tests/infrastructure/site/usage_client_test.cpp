// The usage and token-log client against a TLS stand-in of the Velquor service on 127.0.0.1,
// trusted through a test CA made at test time: every status, cap, stall and reply shape.

#include <gtest/gtest.h>

#include "infrastructure/http/loopback_servers.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/site/usage_client.hpp"
#include "infrastructure/site/usage_reader.hpp"

namespace velquor::site {
namespace {

using velquor::testing::Gate;
using velquor::testing::LoopbackServer;
using velquor::testing::RawServer;
using velquor::testing::TestCertificates;

// Runs the usage and token-log client against ServiceStandIn, a loopback HTTPS server that serves
// a scripted Reply per endpoint and records the path, Authorization value and header names of the
// requests it sees. Each test sets Reply fields, calls the client and compares the returned value
// or AppError. The cases cover status mapping, body caps by declared and by streamed length,
// stalls before and after the head, untrusted certificates, plain http, malformed JSON and
// token-log sums. quick_client checks the site client's default timeouts, then shortens the head
// and stall timeouts to 400 ms so stalls held by the server's gate fail fast.
const std::string key = "sk-usage-client-key-0042";
// Numbers beyond 64 bits and a negative used value are expected back unchanged as text.
const std::string valid_usage =
    R"({"code":true,"data":{"object":"token_usage","total_available":98765432109876543210987654321,)"
    R"("total_used":-12,"total_granted":0,"unlimited_quota":true}})";

// Serves a fixed reply per path and records the headers of every request.
class ServiceStandIn {
 public:
  // Routes are registered before start(), so every request reaches a handler.
  explicit ServiceStandIn(LoopbackServer::Kind kind = LoopbackServer::Kind::https) : server(kind) {
    auto& routes = server.routes();
    // Runs under the mutex; the header names are replaced on each request, so they describe only
    // the last one.
    auto record = [this](const httplib::Request& request) {
      std::lock_guard lock(mutex);
      requests.push_back(request.path);
      if (request.has_header("Authorization")) authorization = request.get_header_value("Authorization");
      header_names.clear();
      for (const auto& [name, value] : request.headers) header_names.push_back(name);
    };
    routes.Get("/api/usage/token/", [this, record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      answer(usage, response);
    });
    routes.Get("/api/log/token", [this, record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      answer(log, response);
    });
    // Target of the Location header in the redirect cases; any request here would show that a
    // redirect was followed.
    routes.Get("/elsewhere", [this, record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(valid_usage, "application/json");
    });
    server.start();
  }

  // What one endpoint answers.
  struct Reply {
    int status = 200;
    std::string body{};
    std::size_t stream = 0;      // > 0: a chunked body of this many bytes instead
    std::size_t declared = 0;    // > 0: declares this length and sends a few bytes
    // Waits on the gate before the head is sent.
    bool stall_head = false;
    // Sends the start of a body, then waits and aborts.
    bool stall_body = false;
    std::string location{};
  };

  void answer(const Reply& reply, httplib::Response& response) {
    Gate& gate = server.gate;
    // Waits up to 10 seconds on the server's gate, well beyond the 400 ms the quick client allows.
    if (reply.stall_head) gate.wait_for(std::chrono::seconds(10));
    response.status = reply.status;
    if (!reply.location.empty()) response.set_header("Location", reply.location);
    if (reply.stall_body) {
      // The first call writes 8 bytes of JSON; the next one waits on the gate and returns false,
      // ending the body early.
      response.set_chunked_content_provider("application/json", [&gate, first = true](std::size_t, httplib::DataSink& sink) mutable {
        if (!first) {
          gate.wait_for(std::chrono::seconds(10));
          return false;
        }
        first = false;
        sink.write("{\"code\":", 8);
        return true;
      });
    } else if (reply.stream > 0) {
      response.set_chunked_content_provider("application/json", [size = reply.stream](std::size_t offset, httplib::DataSink& sink) {
        // Sends pieces of at most 16384 bytes; 65537 bytes is four full pieces and one of 1 byte,
        // then done.
        const std::size_t piece = std::min<std::size_t>(16384, size - offset);
        const std::string bytes(piece, ' ');
        sink.write(bytes.data(), bytes.size());
        if (offset + piece == size) sink.done();
        return true;
      });
    } else if (reply.declared > 0) {
      // Announces the declared length but writes only two bytes and returns false, so the body
      // never reaches that length.
      response.set_content_provider(reply.declared, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("{}", 2);
        return false;
      });
    } else {
      response.set_content(reply.body, "application/json");
    }
  }

  std::string origin() { return server.origin(); }
  // Trusts the test CA file made for this run.
  ServiceEndpoint endpoint() { return ServiceEndpoint{origin(), TestCertificates::get().ca_file()}; }

  LoopbackServer server;
  Reply usage;
  Reply log;
  std::mutex mutex;
  std::vector<std::string> requests;
  std::string authorization;
  std::vector<std::string> header_names;
};

http::Client quick_client(const ServiceEndpoint& endpoint) {
  http::ClientOptions options = site_client_options(endpoint);
  // Checks the defaults before shortening them.
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(5));
  EXPECT_EQ(options.head_timeout, std::chrono::seconds(15));
  options.head_timeout = std::chrono::milliseconds(400);
  options.stall_timeout = std::chrono::milliseconds(400);
  return http::Client(options);
}

TEST(UsageClient, ReadsTheBalanceWithTheKeyAsBearerToken) {
  ServiceStandIn service;
  service.usage.body = valid_usage;
  auto snapshot = query_key_usage(service.endpoint(), SecretBuffer(key));
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->total_available, "98765432109876543210987654321");
  EXPECT_EQ(snapshot->total_used, "-12");
  EXPECT_TRUE(snapshot->unlimited_quota);
  EXPECT_EQ(service.authorization, "Bearer " + key);
  // Our own headers are exactly these two (libcurl adds only Host, WinHTTP also Connection).
  std::vector<std::string> names = service.header_names;
  // Host and Connection come from the HTTP stacks and the REMOTE_ and LOCAL_ names from the
  // loopback server, so they are dropped before comparing.
  std::erase_if(names, [](const std::string& name) {
    return name == "Host" || name == "Connection" || name.starts_with("REMOTE_") || name.starts_with("LOCAL_");
  });
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Authorization"}));
}

TEST(UsageClient, MapsEveryStatusWithoutReadingTheBody) {
  ServiceStandIn service;
  const std::pair<int, std::string> cases[] = {
      {401, "KEY_INVALID"}, {403, "KEY_PERMISSION_DENIED"}, {429, "SITE_RATE_LIMITED"}, {500, "SITE_UNAVAILABLE"},
      {503, "SITE_UNAVAILABLE"}, {599, "SITE_UNAVAILABLE"}, {400, "SITE_REQUEST_REJECTED"}, {404, "SITE_REQUEST_REJECTED"},
      {302, "SITE_REDIRECT_BLOCKED"}, {307, "SITE_REDIRECT_BLOCKED"}};
  const auto client = quick_client(service.endpoint());
  for (const auto& [status, code] : cases) {
    SCOPED_TRACE(status);
    // Every case carries a valid body and a Location to /elsewhere, so only the status decides the
    // error.
    service.usage = ServiceStandIn::Reply{.status = status, .body = valid_usage, .location = service.origin() + "/elsewhere"};
    auto outcome = fetch_usage(client, service.origin(), SecretBuffer(key));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, code);
    // The error equals the one usage_status_error gives for the same status, which the account
    // tests also use.
    EXPECT_EQ(outcome.error(), *usage_status_error(status));
  }
  std::lock_guard lock(service.mutex);
  EXPECT_EQ(std::count(service.requests.begin(), service.requests.end(), "/elsewhere"), 0) << "no redirect followed";
}

TEST(UsageClient, BoundsTheReplyByHeaderAndByStream) {
  ServiceStandIn service;
  const auto client = quick_client(service.endpoint());
  // A declared length of 65537 is refused from the header; below, a streamed body of 65537 bytes
  // is refused while reading.
  service.usage = ServiceStandIn::Reply{.declared = 65537};
  EXPECT_EQ(fetch_usage(client, service.origin(), SecretBuffer(key)).error(), usage_too_large());
  service.usage = ServiceStandIn::Reply{.stream = 65537};
  EXPECT_EQ(fetch_usage(client, service.origin(), SecretBuffer(key)).error(), usage_too_large());
  std::string padded = valid_usage;
  // The valid body padded to exactly 65536 bytes is accepted, so the cap is 65536.
  padded.append(65536 - padded.size(), ' ');
  service.usage = ServiceStandIn::Reply{.body = padded};
  EXPECT_TRUE(fetch_usage(client, service.origin(), SecretBuffer(key)));

  // The token log has its own limit; streamed past it, the failure is token_log_invalid rather
  // than too large.
  service.log = ServiceStandIn::Reply{.declared = token_log_body_limit + 1};
  EXPECT_EQ(fetch_token_log(client, service.origin(), SecretBuffer(key)).error(), token_log_too_large());
  service.log = ServiceStandIn::Reply{.stream = token_log_body_limit + 1};
  EXPECT_EQ(fetch_token_log(client, service.origin(), SecretBuffer(key)).error(), token_log_invalid());
}

TEST(UsageClient, TellsATimeOutBeforeTheHeadFromAFailedBody) {
  ServiceStandIn service;
  const auto client = quick_client(service.endpoint());
  // A stalled head ends as a timeout, while a body that starts and then stalls ends as a read
  // failure.
  service.usage = ServiceStandIn::Reply{.stall_head = true};
  EXPECT_EQ(fetch_usage(client, service.origin(), SecretBuffer(key)).error(), network_timeout());
  service.usage = ServiceStandIn::Reply{.stall_body = true};
  EXPECT_EQ(fetch_usage(client, service.origin(), SecretBuffer(key)).error(), usage_read_failed());
  service.log = ServiceStandIn::Reply{.stall_body = true};
  EXPECT_EQ(fetch_token_log(client, service.origin(), SecretBuffer(key)).error(), token_log_read_failed());

  int closed_port = 0;
  {
    // The server is destroyed at the end of this scope, so its port is left closed.
    RawServer gone("");
    closed_port = gone.port();
  }
  EXPECT_EQ(fetch_usage(client, "https://127.0.0.1:" + std::to_string(closed_port), SecretBuffer(key)).error(),
            network_unavailable());
  // Served over plain http; the client refuses the origin without connecting, as the zero
  // connection count shows.
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":tr");
  EXPECT_EQ(fetch_usage(client, cut.origin(), SecretBuffer(key)).error(), network_unavailable()) << "http is refused";
  EXPECT_EQ(cut.connections(), 0);
}

TEST(UsageClient, AServerTheTestCaDidNotSignIsNoService) {
  ServiceStandIn service(LoopbackServer::Kind::https_unknown_ca);
  service.usage.body = valid_usage;
  // Both without a CA file and with the test CA, the server's certificate is refused.
  for (const ServiceEndpoint& endpoint : {ServiceEndpoint{service.origin(), std::nullopt}, service.endpoint()}) {
    auto untrusted = query_key_usage(endpoint, SecretBuffer(key));
    EXPECT_EQ(untrusted.error(), network_unavailable());
  }
  // The TLS failure keeps every request from reaching a handler.
  EXPECT_TRUE(service.requests.empty());
}

TEST(UsageClient, MalformedPartialAndOddReplies) {
  ServiceStandIn service;
  const auto client = quick_client(service.endpoint());
  for (const std::string& body : {std::string("{\"code\":true,\"data\":"), std::string("not json"),
                                 std::string(R"({"code":true,"data":{"object":"token_usage","total_available":1.0,"total_used":1,"total_granted":1,"unlimited_quota":false}})")}) {
    service.usage = ServiceStandIn::Reply{.body = body};
    EXPECT_EQ(fetch_usage(client, service.origin(), SecretBuffer(key)).error(), usage_reply_invalid()) << body;
  }
}

TEST(TokenLogClient, SumsTheLogAndRefusesAKeyBeforeSending) {
  ServiceStandIn service;
  // Two type 2 records, each with the largest unsigned 64-bit prompt_tokens, plus one type 1
  // record.
  service.log.body =
      R"({"success":true,"data":[{"type":2,"prompt_tokens":18446744073709551615,"completion_tokens":1,"created_at":1700000000},)"
      R"({"type":2,"prompt_tokens":18446744073709551615,"completion_tokens":2,"created_at":1600000000},{"type":1}]})";
  auto usage = query_token_log(service.endpoint(), SecretBuffer(key));
  ASSERT_TRUE(usage) << usage.error();
  // Inputs sum past 64 bits: 18446744073709551615 twice is 36893488147419103230, and adding
  // completion tokens 1 and 2 gives 36893488147419103233.
  EXPECT_EQ(usage->input_tokens, "36893488147419103230");
  EXPECT_EQ(usage->total_tokens, "36893488147419103233");
  EXPECT_EQ(usage->request_count, 2u);
  // Only type 2 records count as requests; all three count as records.
  EXPECT_EQ(usage->record_count, 3u);
  // from and to come from the earlier and the later created_at.
  EXPECT_EQ(usage->from, "2020-09-13T12:26:40Z");
  EXPECT_EQ(usage->to, "2023-11-14T22:13:20Z");
  service.log.body = R"({"success":false,"data":null})";
  // A reply with success false is reported as unavailable.
  EXPECT_EQ(query_token_log(service.endpoint(), SecretBuffer(key)).error(), token_log_unavailable());

  // Keys that break the rule, with a space or empty, are refused before any request.
  const std::size_t before = service.requests.size();
  EXPECT_EQ(query_token_log(service.endpoint(), SecretBuffer("sk bad")).error(), key_rule_broken());
  EXPECT_EQ(query_key_usage(service.endpoint(), SecretBuffer("")).error(), key_rule_broken());
  EXPECT_EQ(service.requests.size(), before);
  // A control character cannot be put in a header, which build_usage_request reports with its own
  // error.
  EXPECT_EQ(build_usage_request("https://x.test/", "sk\x01").error(), key_not_a_header());
}

}  // namespace
}  // namespace velquor::site
