/*
 * Checks how an installed version is ranked against a published one, and how release checks talk
 * to a local HTTPS server. compare_with_latest is driven from a table of installed and latest
 * pairs. The ReleaseFeeds fixture sends every GET through one handler, which records the path and
 * User-Agent and replies from a per-path answer map. It also points all three ReleaseSources
 * origins at that server, so check_cli_update and check_harness_desktop_update reach it. Tests set
 * answers before calling a check, then read requests() to prove which paths were asked and which
 * were not.
 */
#include "infrastructure/versions/latest_versions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "infrastructure/http/loopback_servers.hpp"

namespace velquor::versions {
namespace {

using contract::AgentUpdateStatus;
using testing::LoopbackServer;

TEST(CompareWithLatest, RanksBySemanticVersionPrecedence) {
  const struct {
    std::optional<std::string> installed;
    std::string_view latest;
    bool pre_release_ok;
    std::optional<AgentUpdateStatus> status;  // none: UPDATE_CHECK_FAILED
  } cases[] = {
      {"0.46.0", "0.47.0", false, AgentUpdateStatus::available},
      {"0.47.0", "0.47.0", false, AgentUpdateStatus::current},
      {"0.48.0-alpha.1", "0.47.0", false, AgentUpdateStatus::local_newer},
      {"v0.47.0", "0.47.0", false, AgentUpdateStatus::current},
      {"0.47.0", "v0.47.0", false, AgentUpdateStatus::current},
      {"0.47.0", "0.48.0-beta.2", false, std::nullopt},
      {"0.47.0", "0.48.0-beta.2", true, AgentUpdateStatus::available},
      {"1.2.3+build1", "1.2.3", false, AgentUpdateStatus::local_newer},
      {"1.2.3+build1", "1.2.3+build2", false, AgentUpdateStatus::available},
      {"1.2.3+1", "1.2.3+01", false, AgentUpdateStatus::available},
      {"1.2.3+a.b", "1.2.3+a", false, AgentUpdateStatus::local_newer},
      {std::nullopt, "1.0.0", false, AgentUpdateStatus::not_installed},
      {std::nullopt, "not a version", false, std::nullopt},
      {"1.2", "1.2.3", false, std::nullopt},
      {"1.0.0-alpha", "1.0.0-alpha.1", true, AgentUpdateStatus::available},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", true, AgentUpdateStatus::available},
      {"1.0.0-beta.2", "1.0.0-beta.11", true, AgentUpdateStatus::available},
      {"1.0.0-rc.1", "1.0.0", false, AgentUpdateStatus::available},
      {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", true, AgentUpdateStatus::available},
      {"10.0.0", "9.0.0", false, AgentUpdateStatus::local_newer},
  };
  for (const auto& c : cases) {
    // One loop reports every row, so each failure is labelled with its pair; "(none)" marks a
    // missing installed version.
    SCOPED_TRACE(c.installed.value_or("(none)") + " -> " + std::string(c.latest));
    const auto status = compare_with_latest(c.installed, c.latest, c.pre_release_ok);
    if (c.status) {
      // Comparing the whole Result also fails the row if an error comes back where a status was
      // expected.
      EXPECT_EQ(status, Result<AgentUpdateStatus>(*c.status));
    } else {
      // ASSERT returns from the whole test, so error() is never read from a value.
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().code, "UPDATE_CHECK_FAILED");
    }
  }
}

// Stand-ins for the npm registry, OpenCode's update service and the Harness download server on
// one TLS server: each path answers what the test set for it.
class ReleaseFeeds : public ::testing::Test {
 protected:
  // A canned reply for one path; a non-empty location is sent as a Location header, which lets a
  // case serve a redirect.
  struct Answer {
    Answer() = default;
    Answer(int status_code, std::string answer_body, std::string redirect = {})
        : status(status_code), body(std::move(answer_body)), location(std::move(redirect)) {}
    int status = 200;
    std::string body;
    std::string location;
  };
  void SetUp() override {
    // The handler runs on server threads while the test reads the logs, so every access goes
    // through mutex_. A path with no answer gets a 500, which makes an unexpected request fail the
    // check instead of stalling.
    server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.path);
      user_agents_.push_back(request.get_header_value("User-Agent"));
      const auto found = answers_.find(request.path);
      if (found == answers_.end()) {
        response.status = 500;
        return;
      }
      response.status = found->second.status;
      if (!found->second.location.empty()) response.set_header("Location", found->second.location);
      response.set_content(found->second.body, "application/json");
    });
    server_.start();
    // All sources share one origin, so the answer paths for the second and third sources carry the
    // /oc and /dl prefixes.
    services_.sources = ReleaseSources{server_.origin(), server_.origin() + "/oc", server_.origin() + "/dl"};
    // The test CA lets TLS verification pass; the 500 ms head_timeout lets
    // ASourceThatDoesNotAnswerFailsTheCheck end long before its server's 10 s wait.
    services_.client.ca_file = testing::TestCertificates::get().ca_file();
    services_.client.head_timeout = std::chrono::milliseconds(500);
  }
  void answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Every failing check here must carry this same code, fixed message and retryable flag. The
  // streamed latest_version is evaluated only when a check unexpectedly succeeded.
  static void expect_failed(const Result<contract::AgentUpdateCheck>& check) {
    ASSERT_FALSE(check.has_value()) << check->latest_version;
    EXPECT_EQ(check.error().code, "UPDATE_CHECK_FAILED");
    EXPECT_EQ(check.error().message, "无法获取官方最新版本，请检查网络后重试。");
    EXPECT_TRUE(check.error().retryable);
  }

  LoopbackServer server_{LoopbackServer::Kind::https};
  ReleaseCheckServices services_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::vector<std::string> user_agents_;
};

// Three agents read npm registry paths and opencode reads the /oc update path. The harness accepts
// 0.4.0-rc.1 as available, while the same kind of reply fails for codex in
// UnusableRepliesFailTheCheck. checked_at must end in a zero UTC offset, and all four requests
// must send the same User-Agent.
TEST_F(ReleaseFeeds, EachAgentAsksItsOwnSource) {
  answer("/@openai/codex/latest", {200, R"({"name":"@openai/codex","version":"0.47.0"})"});
  answer("/@anthropic-ai/claude-code/latest", {200, R"({"version":"2.1.0"})"});
  answer("/oc/update/api/latest/cli/npm", {200, R"({"version":"v1.1.0"})"});
  answer("/@deepseek-ai/dsh/latest", {200, R"({"version":"0.4.0-rc.1"})"});

  const auto codex = check_cli_update(AgentId::codex, "0.46.0", services_);
  ASSERT_TRUE(codex.has_value());
  EXPECT_EQ(codex->status, AgentUpdateStatus::available);
  EXPECT_EQ(codex->current_version, "0.46.0");
  EXPECT_EQ(codex->latest_version, "0.47.0");
  EXPECT_EQ(codex->source_url, server_.origin() + "/@openai/codex/latest");
  EXPECT_TRUE(codex->checked_at.ends_with("+00:00"));

  EXPECT_EQ(check_cli_update(AgentId::claude_code, "2.1.0", services_)->status, AgentUpdateStatus::current);
  const auto opencode = check_cli_update(AgentId::opencode, std::nullopt, services_);
  EXPECT_EQ(opencode->status, AgentUpdateStatus::not_installed);
  EXPECT_EQ(opencode->latest_version, "v1.1.0");  // the leading v stays in the reply
  EXPECT_EQ(opencode->current_version, std::nullopt);
  EXPECT_EQ(check_cli_update(AgentId::deepseek_harness, "0.3.0", services_)->status, AgentUpdateStatus::available);
  EXPECT_EQ(user_agents_, std::vector<std::string>(4, "Velquor-version-check"));
}

// Agents that update themselves fail at once with a non-retryable UPDATE_NATIVE_REQUIRED, and the
// empty request log proves no request was sent.
TEST_F(ReleaseFeeds, SelfUpdatingDesktopAppsAskNothing) {
  const auto workbuddy = check_cli_update(AgentId::workbuddy, "1.0.0", services_);
  ASSERT_FALSE(workbuddy.has_value());
  EXPECT_EQ(workbuddy.error().code, "UPDATE_NATIVE_REQUIRED");
  EXPECT_EQ(workbuddy.error().message, "请在 WorkBuddy 内检查版本更新。");
  EXPECT_FALSE(workbuddy.error().retryable);
  const auto claude = check_cli_update(AgentId::claude_desktop, std::nullopt, services_);
  ASSERT_FALSE(claude.has_value());
  EXPECT_EQ(claude.error().message, "请在 Claude Desktop 内检查版本更新。");
  EXPECT_TRUE(requests().empty());
}

// Every case overwrites the answer for the same codex path. Besides bad bodies, any non-200 status
// fails even with a usable version, and a 302 is not followed.
TEST_F(ReleaseFeeds, UnusableRepliesFailTheCheck) {
  const std::string path = "/@openai/codex/latest";
  const struct {
    std::string_view what;
    Answer answer;
  } cases[] = {
      {"pre-release for codex", {200, R"({"version":"0.48.0-beta.2"})"}},
      {"no version", {200, R"({"name":"x"})"}},
      {"version not a string", {200, R"({"version":47})"}},
      {"not JSON", {200, "<html>"}},
      {"error status with a version", {404, R"({"version":"0.47.0"})"}},
      {"server error with a version", {503, R"({"version":"0.47.0"})"}},
      {"redirect", {302, "", "/elsewhere"}},
      {"over 1 MiB", {200, R"({"version":"0.47.0","pad":")" + std::string(1 << 20, 'x') + "\"}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer(path, c.answer);
    expect_failed(check_cli_update(AgentId::codex, "0.46.0", services_));
  }
  // No request may reach the redirect target.
  const std::vector<std::string> asked = requests();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/elsewhere"), 0);
  // Exactly 1 MiB is read.
  std::string body = R"({"version":"0.47.0","pad":")";
  // The prefix is 27 characters, so the padding is 1048576 - 27 - 2 = 1048547 x's, and the closing
  // quote and brace bring the body to exactly 1 << 20 bytes.
  body += std::string((1 << 20) - body.size() - 2, 'x') + "\"}";
  ASSERT_EQ(body.size(), 1u << 20);
  answer(path, {200, body});
  EXPECT_TRUE(check_cli_update(AgentId::codex, "0.46.0", services_).has_value());
}

// A Windows x86_64 environment maps to the win-x64 nightly feed. Trailing spaces and a CR after
// the value are trimmed, and the version line may follow other lines. Two version lines, an
// indented or capitalised key, or a value that is not a version all fail.
TEST_F(ReleaseFeeds, TheHarnessDesktopFeedIsReadForItsOneVersionLine) {
  const std::string feed = "/dl/dsh-desk/feeds/win-x64/nightly.yml";
  AgentEnvironment windows;
  windows.os = "windows";
  windows.arch = "x86_64";
  const struct {
    std::string_view body;
    std::optional<std::string> latest;
  } cases[] = {
      {"version: 0.4.0-nightly.20261201  \r\nfiles:\n  - url: x.exe\n", "0.4.0-nightly.20261201"},
      {"path: x\nversion: 0.4.0\n", "0.4.0"},
      {"version: 0.4.0\nversion: 0.5.0\n", std::nullopt},
      {" version: 0.4.0\n", std::nullopt},
      {"Version: 0.4.0\n", std::nullopt},
      {"version: \xFF\n", std::nullopt},
      {"version: soon\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(feed, {200, std::string(c.body)});
    const auto check = check_harness_desktop_update(windows, "0.3.0", services_);
    if (c.latest) {
      ASSERT_TRUE(check.has_value());
      EXPECT_EQ(check->latest_version, *c.latest);
      EXPECT_EQ(check->status, AgentUpdateStatus::available);
      EXPECT_EQ(check->source_url, server_.origin() + feed);
    } else {
      expect_failed(check);
    }
  }
  AgentEnvironment linux_env;
  linux_env.os = "linux";
  linux_env.arch = "x86_64";
  // A linux environment has no feed here, so the check fails without sending any request.
  const std::size_t before = requests().size();
  expect_failed(check_harness_desktop_update(linux_env, "0.3.0", services_));
  EXPECT_EQ(requests().size(), before);
}

TEST_F(ReleaseFeeds, ASourceThatDoesNotAnswerFailsTheCheck) {
  // A copy of the services in which only the npm origin points at the stalled server.
  ReleaseCheckServices stalled = services_;
  LoopbackServer slow(LoopbackServer::Kind::https);
  testing::Gate& slow_gate = slow.gate;
  slow.routes().Get(".*", [&slow_gate](const httplib::Request&, httplib::Response& res) {
    // The reply is held for up to 10 s, well past the 500 ms head timeout, so the client gives up
    // first.
    slow_gate.wait_for(std::chrono::seconds(10));
    res.set_content(R"({"version":"1.0.0"})", "application/json");
  });
  slow.start();
  stalled.sources.npm_registry_origin = slow.origin();
  expect_failed(check_cli_update(AgentId::codex, "0.46.0", stalled));
}

}  // namespace
}  // namespace velquor::versions
