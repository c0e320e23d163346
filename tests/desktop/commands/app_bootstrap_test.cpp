// app_bootstrap against a site store stand-in (the real one belongs to the site account): the
// start-up inventory, the two jobs in turn, and which errors end the call.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

#include <atomic>
#include <string>

#include "desktop/commands/general_commands.hpp"
#include "desktop/layer_fixture.hpp"
#include "platform/build_target.hpp"

namespace velquor::desktop::testing {
namespace {

// Every method goes through site_status, so each call, failed or not, bumps the shared counter.
// With fails set it returns the site-index error; otherwise it returns a status with a fixed API
// origin and usage endpoint.
class ScriptedSiteStore final : public site::SiteStore {
 public:
  ScriptedSiteStore(std::atomic<int>& calls, bool fails) : calls_(calls), fails_(fails) {}

  Result<contract::SiteStatus> site_status() override {
    ++calls_;
    if (fails_) return fail("METADATA_UNAVAILABLE", "无法读写本站凭据索引，请检查应用数据目录权限。", true);
    contract::SiteStatus status;
    status.api_origin = "https://api.velquor.com";
    status.usage_endpoint = "https://api.velquor.com/api/usage/token/";
    return status;
  }
  Result<contract::SiteStatus> save_site_key(SecretBuffer, std::uint64_t, bool) override { return site_status(); }
  Result<contract::SiteStatus> remove_site_key(std::uint64_t) override { return site_status(); }
  Result<contract::SiteStatus> refresh_site_balance(std::uint64_t) override { return site_status(); }

 private:
  // Refers to the fixture's counter, which must outlive every store the setup hook creates.
  std::atomic<int>& calls_;
  bool fails_;
};

class AppBootstrapTest : public LayerTest {
 protected:
  void set_up_with_site(bool site_fails) {
    Services services;
    // The hook also checks that setup hands it the same database file the settings store uses.
    services.open_site_store = [this, site_fails](const std::filesystem::path& database) -> Result<std::unique_ptr<site::SiteStore>> {
      EXPECT_EQ(database, this->database());
      return std::make_unique<ScriptedSiteStore>(site_calls_, site_fails);
    };
    set_up_layer(std::move(services));
  }

  Answer bootstrap() {
    auto responder = std::make_shared<RecordingResponder>();
    // An empty payload is wrapped with the sample request id. The coroutine is spawned on the app
    // runtime, and wait() blocks up to ten seconds for its single answer.
    const std::string arguments = R"({"request":{"requestId":")" + std::string(sample_request_id) + R"(","payload":{}}})";
    auto app = layer_->handle();
    app.runtime->spawn(app_bootstrap(make_invocation("app_bootstrap", arguments, responder), app));
    return responder->wait();
  }

  std::atomic<int> site_calls_{0};
};

TEST_F(AppBootstrapTest, FirstStartAnswersSixUnscannedAgentsTheSettingsAndTheSite) {
  set_up_with_site(false);
  const Answer answer = bootstrap();
  ASSERT_TRUE(answer.resolved) << answer.text;
  // Agent objects are built in inventory order: each is not found and not scanned, has no sources,
  // and carries the build's own OS and architecture. The closing braces end both the environment
  // object and the agent object.
  const std::string environment = R"("environment":{"os":")" + std::string(platform::build_os) + R"(","arch":")" +
                                  std::string(platform::build_arch) + R"(","label":"本机"}})";
  std::string agents;
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"codex", "Codex"},
           {"claude_code", "Claude Code"},
           {"opencode", "OpenCode"},
           {"deepseek_harness", "DeepSeek Harness"},
           {"workbuddy", "WorkBuddy"},
           {"claude_desktop", "Claude Desktop"}}) {
    // A comma goes only between entries, so the array has no leading or trailing comma.
    if (!agents.empty()) agents += ',';
    agents += R"({"agentId":")" + id + R"(","name":")" + name +
              R"(","executable":{"status":"not_found","path":null,"version":null},"configStatus":"not_scanned",)"
              R"("sources":[],"error":null,)" +
              environment;
  }
  // Only the prefix up to the settings revision is pinned. The rest of the settings are not
  // checked, and the site block is checked by substring.
  const std::string expected_head = R"({"ok":true,"requestId":")" + std::string(sample_request_id) +
                                    R"(","data":{"appVersion":"0.1.3","contractVersion":"0.2.0-draft.1","agents":[)" +
                                    agents + R"(],"settings":{"revision":0,)";
  EXPECT_EQ(answer.text.substr(0, expected_head.size()), expected_head);
  EXPECT_NE(answer.text.find(R"("site":{"configured":true,"siteId":"velquor","apiOrigin":"https://api.velquor.com")"),
            std::string::npos);
  // Exactly one site_status call is made per bootstrap, and start-up must not create the profiles
  // folder.
  EXPECT_EQ(site_calls_.load(), 1);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "profiles")) << "start-up creates no profiles folder";
}

// When the site store fails, the whole reply is the error envelope with the site-index message and
// retryable true. Nothing from the settings step that already finished appears in it.
TEST_F(AppBootstrapTest, SiteErrorEndsTheCallWithoutAPartialBootstrap) {
  set_up_with_site(true);
  const Answer answer = bootstrap();
  EXPECT_EQ(answer.text, R"({"ok":false,"requestId":")" + std::string(sample_request_id) +
                             R"(","error":{"code":"METADATA_UNAVAILABLE","message":"无法读写本站凭据索引，请检查应用数据目录权限。","retryable":true}})");
}

TEST_F(AppBootstrapTest, SettingsErrorNeverReachesTheSiteStore) {
  set_up_with_site(false);
  {
    // Overwrites the data of the settings row so the next settings read fails. The bootstrap must
    // stop there with the settings error and leave the site counter at zero, which shows settings
    // are read before the site.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database().string().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, R"(UPDATE app_settings SET data='{"theme":"dark"}')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const Answer answer = bootstrap();
  EXPECT_NE(answer.text.find(R"("code":"METADATA_UNAVAILABLE","message":"无法读写应用设置，请检查应用数据目录权限。")"),
            std::string::npos)
      << answer.text;
  EXPECT_EQ(site_calls_.load(), 0);
}

}  // namespace
}  // namespace velquor::desktop::testing
