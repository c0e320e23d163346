#include "infrastructure/http/http_client.hpp"

#include <gtest/gtest.h>

#include "infrastructure/http/loopback_servers.hpp"
#include "infrastructure/http/scoped_system_proxy.hpp"

namespace velquor::http {
namespace {

using testing::LoopbackServer;
using testing::RawServer;
using testing::TestCertificates;

ClientOptions trusting_test_ca() {
  ClientOptions options;
  // On Windows ca_file() is nullopt, so the option stays unset and the CA is trusted through the
  // user's store instead.
  options.ca_file = TestCertificates::get().ca_file();
  return options;
}

// This defaults to the trusting options, while passing ClientOptions{} gives the same timeouts
// without the test CA. The 300 ms head and stall limits are what the slow-handler test depends on;
// connecting may take up to 2 s.
ClientOptions quick(ClientOptions options = trusting_test_ca()) {
  options.connect_timeout = std::chrono::milliseconds(2000);
  options.head_timeout = std::chrono::milliseconds(300);
  options.stall_timeout = std::chrono::milliseconds(300);
  return options;
}

// A GET with no headers and no body. The fields are method, url, headers and an optional body, as
// the POST test fills them.
Request get(std::string url) { return Request{"GET", std::move(url), {}, std::nullopt}; }

TEST(HttpClient, FetchesOverTlsWithTheTestCa) {
  LoopbackServer server(LoopbackServer::Kind::https);
  server.routes().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Feed", "One");
    res.set_content("{\"version\":\"1.2.3\"}", "application/json");
  });
  server.start();
  const auto reply = Client(trusting_test_ca()).send(get(server.origin() + "/feed"));
  ASSERT_TRUE(reply.has_value()) << reply.error().detail;
  EXPECT_EQ(reply->head.status, 200);
  EXPECT_EQ(reply->body, "{\"version\":\"1.2.3\"}");
  // header() finds the name regardless of case, since the server sent "X-Feed". It returns a
  // pointer, null when the header is absent, so this check comes before the dereference.
  ASSERT_NE(reply->head.header("x-feed"), nullptr);
  EXPECT_EQ(*reply->head.header("x-feed"), "One");
  // content_length is the declared Content-Length: the JSON body above is 19 bytes.
  EXPECT_EQ(reply->head.content_length, 19u);
}

TEST(HttpClient, VerifiesTheCertificateAndTheHostName) {
  const auto answer_ok = [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); };
  // Not trusted: a CA neither the system's store nor the client was given knows.
  LoopbackServer unknown(LoopbackServer::Kind::https_unknown_ca);
  unknown.routes().Get("/", answer_ok);
  unknown.start();
  // ClientOptions{} relies on the system store alone and quick() adds the test CA. Neither knows
  // this server's CA, and both failures come back as no_answer rather than as a reply.
  for (const ClientOptions& options : {quick(ClientOptions{}), quick()}) {
    const auto untrusted = Client(options).send(get(unknown.origin() + "/"));
    ASSERT_FALSE(untrusted.has_value());
    EXPECT_EQ(untrusted.error().kind, FailureKind::no_answer);
  }
  LoopbackServer server(LoopbackServer::Kind::https_localhost_only);
  server.routes().Get("/", answer_ok);
  server.start();
  // Trusted, but the certificate does not name 127.0.0.1.
  const auto wrong_host = Client(quick()).send(get(server.origin("127.0.0.1") + "/"));
  ASSERT_FALSE(wrong_host.has_value());
  EXPECT_EQ(wrong_host.error().kind, FailureKind::no_answer);
  const auto right_host = Client(quick()).send(get(server.origin("localhost") + "/"));
  ASSERT_TRUE(right_host.has_value()) << right_host.error().detail;
  EXPECT_EQ(right_host->body, "ok");
}

TEST(HttpClient, RepliesOfEveryStatusAreRepliesAndRedirectsAreNotFollowed) {
  LoopbackServer server(LoopbackServer::Kind::https);
  std::atomic<int> target_hits{0};
  server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/target");
    res.set_content("{\"moved\":true}", "application/json");
  });
  server.routes().Get("/target", [&](const httplib::Request&, httplib::Response& res) {
    ++target_hits;
    res.set_content("target", "text/plain");
  });
  server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("{\"version\":\"9.9.9\"}", "application/json");
  });
  // A 503 with no content still counts as a reply.
  server.routes().Get("/busy", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  server.start();
  const Client client(trusting_test_ca());
  const auto moved = client.send(get(server.origin() + "/moved"));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->head.status, 302);
  EXPECT_EQ(moved->body, "{\"moved\":true}");
  // The /target handler never ran: send returns the 302 with its own body instead of following
  // Location.
  EXPECT_EQ(target_hits, 0);
  const auto missing = client.send(get(server.origin() + "/missing"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->head.status, 404);
  EXPECT_EQ(missing->body, "{\"version\":\"9.9.9\"}");
  const auto busy = client.send(get(server.origin() + "/busy"));
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(busy->head.status, 503);
}

TEST(HttpClient, CapsTheBodyByItsDeclaredLengthAndByWhatArrives) {
  LoopbackServer server(LoopbackServer::Kind::https);
  const auto sized = [](std::size_t size) {
    return [size](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(size, 'x'), "text/plain"); };
  };
  const auto chunked = [](std::size_t size) {
    return [size](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [size, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        // Each call sends at most 1000 bytes and calls done once size is reached. So 65536 bytes
        // take 66 calls, the last carrying 536 bytes.
        const std::size_t piece = std::min<std::size_t>(1000, size - sent);
        if (piece > 0) {
          sink.write(std::string(piece, 'y').data(), piece);
          sent += piece;
        }
        if (sent == size) sink.done();
        return true;
      });
    };
  };
  server.routes().Get("/sized-ok", sized(65536));
  server.routes().Get("/sized-over", sized(65537));
  server.routes().Get("/chunked-ok", chunked(65536));
  server.routes().Get("/chunked-over", chunked(65537));
  server.start();
  ClientOptions options = trusting_test_ca();
  // The limit is inclusive: exactly 65536 bytes pass and one more byte fails. This holds whether
  // the length is declared up front or only seen as chunks arrive.
  options.body_limit = 65536;
  const Client client(options);
  for (const std::string path : {"/sized-ok", "/chunked-ok"}) {
    const auto reply = client.send(get(server.origin() + path));
    ASSERT_TRUE(reply.has_value()) << path << ": " << reply.error().detail;
    EXPECT_EQ(reply->body.size(), 65536u) << path;
  }
  for (const std::string path : {"/sized-over", "/chunked-over"}) {
    const auto reply = client.send(get(server.origin() + path));
    ASSERT_FALSE(reply.has_value()) << path;
    EXPECT_EQ(reply.error().kind, FailureKind::body_too_large) << path;
  }
}

TEST(HttpClient, TellsNoAnswerFromABodyThatFailed) {
  LoopbackServer server(LoopbackServer::Kind::https);
  // The server's destructor opens the gate, so handlers waiting up to 10 s are released when the
  // test ends instead of holding up teardown.
  testing::Gate& gate = server.gate;
  server.routes().Get("/slow-head", [&gate](const httplib::Request&, httplib::Response& res) {
    // This holds the head back past the 300 ms head_timeout of quick().
    gate.wait_for(std::chrono::seconds(10));
    res.set_content("late", "text/plain");
  });
  server.routes().Get("/slow-body", [&gate](const httplib::Request&, httplib::Response& res) {
    // The first call writes 7 bytes, so the head and the start of the body arrive. The second call
    // waits past stall_timeout and returns false, so the body never completes.
    res.set_chunked_content_provider("text/plain", [&gate, first = true](std::size_t, httplib::DataSink& sink) mutable {
      if (first) {
        sink.write("partial", 7);
        first = false;
        return true;
      }
      gate.wait_for(std::chrono::seconds(10));
      return false;
    });
  });
  server.start();
  const Client client(quick());
  const auto head = client.send(get(server.origin() + "/slow-head"));
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error().kind, FailureKind::no_answer);
  // timed_out separates this case from a refused connection, which is also no_answer.
  EXPECT_TRUE(head.error().timed_out) << head.error().detail;
  const auto body = client.send(get(server.origin() + "/slow-body"));
  ASSERT_FALSE(body.has_value());
  // Once the head has arrived, a failure counts as body_failed instead of no_answer.
  EXPECT_EQ(body.error().kind, FailureKind::body_failed);

  // A body cut short of its declared length, and a closed port.
  RawServer short_body("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
  // The raw reply declares 100 bytes but sends 10 and closes, and send reports body_failed rather
  // than returning a short body.
  const auto cut = client.send(get(short_body.origin() + "/"));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().kind, FailureKind::body_failed);
  int closed_port = 0;
  {
    // The listener is closed at the end of this block, so the port it had refuses the connection
    // below.
    RawServer gone("");
    closed_port = gone.port();
  }
  const auto refused = client.send(get("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, FailureKind::no_answer);
}

TEST(HttpClient, SendsExactlyTheNamedHeadersAndTheBody) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  // Headers and body are given explicitly, and send may add only the framing fields of each
  // platform's library.
  Request request{"POST", server.origin() + "/v1/models", {{"User-Agent", "Velquor-version-check"}, {"Authorization", "Bearer k"}}, "{}"};
  const auto reply = Client(quick()).send(request);
  ASSERT_TRUE(reply.has_value()) << reply.error().detail;
  const std::string sent = server.last_request();
  EXPECT_TRUE(sent.starts_with("POST /v1/models HTTP/1.1\r\n")) << sent;
  std::vector<std::string> names;
  // Parsing starts after the request line. It takes each line's text up to its colon and stops at
  // the blank line that ends the head.
  for (std::size_t at = sent.find("\r\n") + 2; at < sent.size();) {
    const std::size_t end = sent.find("\r\n", at);
    if (end == at || end == std::string::npos) break;
    names.push_back(sent.substr(at, sent.find(':', at) - at));
    at = end + 2;
  }
  // Besides the named ones, only each library's own framing fields.
#ifdef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Length", "Connection", "User-Agent", "Authorization"}));
#else
  // The extra fields and their order differ per platform: Content-Type here, Connection in the
  // Windows build.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Authorization", "Content-Length", "Content-Type"}));
#endif

  Request broken = get(server.origin() + "/");
  // A value holding CR LF would begin a new header line, and send refuses it with invalid_request.
  broken.headers = {{"X-Evil", "a\r\nInjected: 1"}};
  const auto refused = Client(quick()).send(broken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, FailureKind::invalid_request);
}

TEST(HttpClient, RefusesWhatIsNotAnHttpUrl) {
  // Only http and https URLs with a host pass. Other schemes, text that is not a URL, a bare path
  // and a scheme with no host each give invalid_request.
  for (const std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not a url", "/relative", "https://"}) {
    const auto reply = Client(quick()).send(get(url));
    ASSERT_FALSE(reply.has_value()) << url;
    EXPECT_EQ(reply.error().kind, FailureKind::invalid_request) << url;
  }
}

TEST(HttpClient, HandsTheBodyToASinkAndCanStopAfterTheHead) {
  LoopbackServer server(LoopbackServer::Kind::https);
  server.routes().Get("/download", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(200000, 'z'), "application/octet-stream");
  });
  server.start();
  std::string collected;
  std::optional<std::uint64_t> announced;
  Hooks hooks;
  // on_head sees the head before any body byte arrives, and returning true lets the body continue.
  hooks.on_head = [&](const ReplyHead& head) {
    announced = head.content_length;
    return true;
  };
  hooks.body_sink = [&](std::string_view piece) {
    collected += piece;
    return true;
  };
  const auto reply = Client(trusting_test_ca()).send(get(server.origin() + "/download"), hooks);
  ASSERT_TRUE(reply.has_value());
  // With a body_sink the body goes to the sink piece by piece and reply->body stays empty.
  EXPECT_EQ(reply->body, "");
  EXPECT_EQ(collected, std::string(200000, 'z'));
  EXPECT_EQ(announced, 200000u);

  // Returning false from on_head stops the transfer, and the result is cancelled rather than a
  // reply.
  hooks.on_head = [](const ReplyHead&) { return false; };
  const auto stopped = Client(trusting_test_ca()).send(get(server.origin() + "/download"), hooks);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind, FailureKind::cancelled);
}

TEST(HttpClient, LoopbackRequestsNeverGoThroughAProxy) {
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
  RawServer target("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
  // This points the system's proxy setting at the proxy server for this test only.
  testing::ScopedSystemProxy system_proxy(proxy.port());
  const Client client(quick());
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    // Both the loopback address and localhost reach the target directly despite the system proxy.
    const auto reply = client.send(get("http://" + host + ":" + std::to_string(target.port()) + "/probe"));
    ASSERT_TRUE(reply.has_value()) << host << ": " << reply.error().detail;
    EXPECT_EQ(reply->body, "direct") << host;
  }
  // connections() counts accepted connections, so zero shows that no loopback request even opened
  // one to the proxy.
  EXPECT_EQ(proxy.connections(), 0);
  // Anything else goes where the system's settings say.
  const auto remote = client.send(get("http://feeds.example.invalid/latest"));
  ASSERT_TRUE(remote.has_value()) << remote.error().detail;
  EXPECT_EQ(remote->body, "proxy");
#ifdef _WIN32
  // Through a proxy the request line carries the absolute URL, and the Windows build writes the
  // default port 80 into it.
  const std::string request_line = "GET http://feeds.example.invalid:80/latest HTTP/1.1\r\n";
#else
  const std::string request_line = "GET http://feeds.example.invalid/latest HTTP/1.1\r\n";
#endif
  EXPECT_TRUE(proxy.last_request().starts_with(request_line)) << proxy.last_request();
}

TEST(HttpClient, KnowsLoopbackHosts) {
  for (std::string_view url : {"http://127.0.0.1:8080/x", "http://127.255.0.9/", "http://localhost/", "http://LOCALHOST:1/",
                               "http://api.localhost/", "http://[::1]:9/", "http://0x7f000001/", "https://127.1/"}) {
    EXPECT_TRUE(is_loopback_url(url)) << url;
  }
  // None of these count as loopback: a loopback address only in the path, a name that merely
  // starts with localhost, a neighbouring IPv6 address, or unparseable text.
  for (std::string_view url : {"http://128.0.0.1/", "http://localhost.example.com/", "http://[::2]/", "http://10.0.0.1/",
                               "http://example.com/127.0.0.1", "garbage"}) {
    EXPECT_FALSE(is_loopback_url(url)) << url;
  }
}

}  // namespace
}  // namespace velquor::http
