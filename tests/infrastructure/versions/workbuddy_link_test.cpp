/*
 * Tests workbuddy_download_link against an HTTPS loopback server that plays the update service.
 * The fixture's handler runs on the server's thread. It records each "platform" query and answers
 * with the status and body the test last set, so these fields are shared with the test thread
 * under one mutex. The endpoints pair the server's origin with "download.workbuddy.test", the only
 * host a returned link may name. The tests check which links are accepted or rewritten, which
 * replies are refused, the 64 KiB body limit and a service that never answers.
 */
#include "infrastructure/versions/workbuddy_link.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "infrastructure/http/loopback_servers.hpp"

namespace velquor::versions {
namespace {

using testing::LoopbackServer;

// A stand-in of WorkBuddy's update service whose next reply the test sets.
class WorkbuddyService : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.routes().Get("/v2/update", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      queries_.push_back(request.get_param_value("platform"));
      response.status = status_;
      // A 302 carries a Location header so the redirect test can show that it is not followed.
      if (status_ == 302) response.set_header("Location", "/elsewhere");
      response.set_content(body_, "application/json");
    });
    server_.start();
    endpoints_ = WorkbuddyEndpoints{server_.origin(), "download.workbuddy.test"};
    // The client trusts the test CA, so the loopback server's certificate is accepted. The
    // slow-service test reuses these same options.
    client_.ca_file = testing::TestCertificates::get().ca_file();
    client_.head_timeout = std::chrono::milliseconds(500);
  }
  // The reply is set under the lock before the request is made, because the handler reads it from
  // the server thread.
  Result<std::string> link(WorkbuddyPlatform platform, std::string body, int status = 200) {
    {
      std::lock_guard lock(mutex_);
      body_ = std::move(body);
      status_ = status;
    }
    return workbuddy_download_link(platform, endpoints_, client_);
  }
  // Builds a well-formed metadata reply whose only varying part is the url.
  static std::string reply(std::string_view url) { return "{\"url\":\"" + std::string(url) + "\",\"version\":\"1.2.3\"}"; }
  static void expect_failed(const Result<std::string>& result) {
    // If the call unexpectedly succeeds, the returned link is printed. Every refusal shares one
    // code and one fixed message, and it is retryable.
    ASSERT_FALSE(result.has_value()) << *result;
    EXPECT_EQ(result.error().code, "DOWNLOAD_LINK_FAILED");
    EXPECT_EQ(result.error().message, "无法获取官方下载链接，请稍后重试或前往官网。");
    EXPECT_TRUE(result.error().retryable);
  }

  LoopbackServer server_{LoopbackServer::Kind::https};
  WorkbuddyEndpoints endpoints_;
  http::ClientOptions client_;
  // Guards body_, status_ and queries_ between the test thread and the server's handler.
  std::mutex mutex_;
  std::string body_;
  int status_ = 200;
  std::vector<std::string> queries_;
};

TEST_F(WorkbuddyService, AnswersTheVendorsInstallerForExactlyThatPlatform) {
  const std::string host = "https://download.workbuddy.test";
  // A Windows .exe link comes back unchanged. The arm64 .zip comes back as .dmg, and an explicit
  // :443 is dropped from the x64 link.
  EXPECT_EQ(link(WorkbuddyPlatform::win_x64, reply(host + "/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.exe")),
            Result<std::string>(host + "/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.exe"));
  EXPECT_EQ(link(WorkbuddyPlatform::mac_arm64, reply(host + "/workbuddy/saas/darwin-arm64/WorkBuddy-1.2.3.zip")),
            Result<std::string>(host + "/workbuddy/saas/darwin-arm64/WorkBuddy-1.2.3.dmg"));
  EXPECT_EQ(link(WorkbuddyPlatform::mac_x64, reply(host + ":443/workbuddy/saas/darwin-x64/WorkBuddy-2.dmg")),
            Result<std::string>(host + "/workbuddy/saas/darwin-x64/WorkBuddy-2.dmg"));
  // Each platform maps to its own query value, in call order.
  EXPECT_EQ(queries_, (std::vector<std::string>{"workbuddy-win32-x64-user", "workbuddy-darwin-arm64", "workbuddy-darwin-x64"}));
}

TEST_F(WorkbuddyService, RefusesEveryOtherAddress) {
  const std::string win = "/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.exe";
  // Refused links: a wrong case of extension, another platform's folder, plain http, another port,
  // user info, a query or bare "?", a bare "#", another host or an IP, another file name, and a
  // relative path.
  for (const std::string& url : std::vector<std::string>{
           "https://download.workbuddy.test/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.EXE",
           "https://download.workbuddy.test/workbuddy/saas/darwin-x64/WorkBuddy-1.2.3.exe",
           "http://download.workbuddy.test" + win,
           "https://download.workbuddy.test:8443" + win,
           "https://user@download.workbuddy.test" + win,
           "https://user:pw@download.workbuddy.test" + win,
           "https://download.workbuddy.test" + win + "?v=1",
           "https://download.workbuddy.test" + win + "?",
           "https://download.workbuddy.test" + win + "#",
           "https://cdn.workbuddy.test" + win,
           "https://203.0.113.7" + win,
           "https://download.workbuddy.test/workbuddy/saas/win32-x64-user/Other-1.exe",
           "/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.exe",
       }) {
    SCOPED_TRACE(url);
    expect_failed(link(WorkbuddyPlatform::win_x64, reply(url)));
  }
  // The arm64 platform refuses the x64 folder and any extension other than the one it expects.
  expect_failed(link(WorkbuddyPlatform::mac_arm64,
                     reply("https://download.workbuddy.test/workbuddy/saas/darwin-x64/WorkBuddy-1.2.3.dmg")));
  expect_failed(link(WorkbuddyPlatform::mac_arm64,
                     reply("https://download.workbuddy.test/workbuddy/saas/darwin-arm64/WorkBuddy-1.2.3.pkg")));
}

TEST_F(WorkbuddyService, RefusesRepliesThatAreNotMetadata) {
  const std::string good = "https://download.workbuddy.test/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.exe";
  // Refused bodies: a null url, no url, a top-level array, a duplicated key, text after the
  // object, and text that is not JSON.
  for (const std::string& body : std::vector<std::string>{R"({"url":null})", "{}", "[]",
                                 R"({"url":")" + good + R"(","url":")" + good + "\"}", R"({"url":")" + good + "\"} x",
                                 "not json"}) {
    SCOPED_TRACE(body);
    expect_failed(link(WorkbuddyPlatform::win_x64, body));
  }
  // A valid body still fails when the status is not a success.
  expect_failed(link(WorkbuddyPlatform::win_x64, reply(good), 404));
  expect_failed(link(WorkbuddyPlatform::win_x64, reply(good), 503));
  // A redirect is not followed; its own body is read and here is not a reply.
  expect_failed(link(WorkbuddyPlatform::win_x64, "<a href=/elsewhere>moved</a>", 302));
}

TEST_F(WorkbuddyService, ReadsAtMost64KiB) {
  const std::string good = "https://download.workbuddy.test/workbuddy/saas/win32-x64-user/WorkBuddy-1.2.3.exe";
  std::string body = R"({"url":")" + good + R"(","pad":")";
  // Fills the pad so that the closing quote and brace (2 bytes) bring the body to exactly 65536.
  body += std::string(65536 - body.size() - 2, 'x') + "\"}";
  ASSERT_EQ(body.size(), 65536u);
  EXPECT_EQ(link(WorkbuddyPlatform::win_x64, body), Result<std::string>(good));
  // Inserting before the closing quote keeps the JSON valid, so the 65537-byte body fails on size
  // alone.
  body.insert(body.size() - 2, "x");
  expect_failed(link(WorkbuddyPlatform::win_x64, body));
}

TEST_F(WorkbuddyService, AServiceThatDoesNotAnswerFails) {
  LoopbackServer slow(LoopbackServer::Kind::https);
  testing::Gate& gate = slow.gate;
  // The handler holds the request for up to 10 s on the gate, so the link is expected to fail
  // without a usable reply.
  slow.routes().Get("/v2/update", [&gate](const httplib::Request&, httplib::Response& res) {
    gate.wait_for(std::chrono::seconds(10));
    res.set_content("{}", "application/json");
  });
  slow.start();
  expect_failed(workbuddy_download_link(WorkbuddyPlatform::win_x64, {slow.origin(), "download.workbuddy.test"}, client_));
}

}  // namespace
}  // namespace velquor::versions
