// profile_test and profile_usage through the dispatcher, over a profile service on a fixture
// home: which key and endpoint are probed, and that the usage queries run with the profile lock
// free, so a key saved meanwhile is caught before the old key's results are attached.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "core/json/reader.hpp"
#include "desktop/layer_fixture.hpp"
#include "desktop/profile_service_fixture.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::desktop {
namespace {

using testing::sample_request_id;

// This is the key save_key stores; profile_test falls back to it when the key field is null.
constexpr std::string_view saved_key = "sk-velquor-saved-0123456789";
// Every probe must target this base exactly, port and path included.
constexpr std::string_view service_base = "https://service.test:8443/v1";

class ProfileNetworkCommandsTest : public testing::LayerTest {
 protected:
  // Claude and Codex each get a small config. Probes are recorded under mutex_ and answer model_ok
  // with the requested base as endpoint. The key-usage query records its key, can be held until
  // usage_may_answer_ is set, and reports a total of 1234. The token-log query records its key and
  // always fails with SITE_UNREACHABLE.
  void SetUp() override {
    std::filesystem::create_directories(home());
    velquor::testing::write_whole_file(home() / ".claude/settings.json", "{\n  \"model\": \"opus\"\n}\n");
    velquor::testing::write_whole_file(home() / ".codex/config.toml", "model = \"gpt-5\"\n");
    Services services;
    testing::use_local_profile_service(services, vault_, home());
    services.service_api_base = std::string(service_base);
    services.run_probe = [this](contract::ProbeRequest request) -> Result<contract::ProbeResult> {
      std::lock_guard lock(mutex_);
      probes_.push_back(request);
      contract::ProbeResult result;
      result.status = contract::ProbeStatus::model_ok;
      result.endpoint = request.base_url;
      return result;
    };
    services.usage_queries.query_key_usage = [this](SecretBuffer key) -> Result<contract::UsageSnapshot> {
      record_query(key.view());
      if (hold_usage_) usage_may_answer_.get_future().wait();
      contract::UsageSnapshot usage;
      usage.total_available = "1234";
      return usage;
    };
    services.usage_queries.query_token_log = [this](SecretBuffer key) -> Result<contract::TokenUsage> {
      record_query(key.view());
      return fail("SITE_UNREACHABLE", "无法连接 Velquor 服务，请检查网络后重试。", true);
    };
    set_up_layer(std::move(services));
  }

  std::filesystem::path home() const { return folder_.path() / "home"; }

  // The usage hooks can run while the test thread carries on, so the key list is guarded by the
  // same mutex as the probes.
  void record_query(std::string_view key) {
    std::lock_guard lock(mutex_);
    queried_keys_.emplace_back(key);
  }

  std::string request(std::string_view payload) {
    return R"({"request":{"requestId":")" + std::string(sample_request_id) + R"(","payload":)" + std::string(payload) + "}}";
  }

  json::Value reply_of(const testing::Answer& answer) {
    EXPECT_TRUE(answer.resolved) << answer.text;
    auto reply = json::read(answer.text);
    EXPECT_TRUE(reply.has_value()) << answer.text;
    return reply ? *reply : json::Value();
  }

  json::Value data_of(const testing::Answer& answer) {
    const json::Value reply = reply_of(answer);
    EXPECT_TRUE(reply.find("ok")->as_bool()) << answer.text;
    return reply.find("data") ? *reply.find("data") : json::Value();
  }

  // Expects a resolved reply with ok false and returns its error code, or an empty string when
  // there is no error object.
  std::string error_code_of(const testing::Answer& answer) {
    const json::Value reply = reply_of(answer);
    EXPECT_FALSE(reply.find("ok")->as_bool()) << answer.text;
    return reply.find("error") ? reply.find("error")->find("code")->as_string() : std::string();
  }

  // Reads a fresh listing each time, so the revision reflects the latest save.
  std::string revision_of(std::string_view agent) {
    const json::Value cards = data_of(call("profiles_get", request("{}")));
    for (const auto& card : cards.as_array()) {
      if (card.find("agentId")->as_string() == agent) return card.find("revision")->as_string();
    }
    ADD_FAILURE() << "no card for " << agent;
    return {};
  }

  // Saves the site profile of the agent without activating it; answers the new revision.
  std::string save_key(std::string_view agent, std::string_view key) {
    const json::Value card = data_of(call("profile_save", request(R"({"agentId":")" + std::string(agent) +
                                                                  R"(","revision":")" + revision_of(agent) +
                                                                  R"(","key":")" + std::string(key) +
                                                                  R"(","model":"claude-opus-5","activate":false})")));
    return card.find("revision")->as_string();
  }

  // key_json is pasted in as raw JSON, so callers pass null, a quoted empty string or a quoted
  // key.
  std::string test_payload(std::string_view agent, std::string_view revision, std::string_view key_json) {
    return request(R"({"agentId":")" + std::string(agent) + R"(","revision":")" + std::string(revision) +
                   R"(","key":)" + std::string(key_json) + R"(,"model":"model-under-test"})");
  }

  std::shared_ptr<vault::MemoryVault> vault_ = std::make_shared<vault::MemoryVault>();
  std::mutex mutex_;
  std::vector<contract::ProbeRequest> probes_;
  std::vector<std::string> queried_keys_;
  // The key-usage hook reads this to decide whether to block; the test sets it before the command
  // is dispatched.
  bool hold_usage_ = false;
  // A promise's future can be taken only once, so at most one query per fixture can be held.
  std::promise<void> usage_may_answer_;
};

// null tests the saved key, an empty string tests an empty key rather than falling back, and any
// other string tests that text. For claude_code, each probe uses the anthropic protocol, bearer
// auth, the given model and the model probe kind.
TEST_F(ProfileNetworkCommandsTest, ProfileTestChoosesTheKeyAndProbesTheServiceAsTheAgentWould) {
  const std::string revision = save_key("claude_code", saved_key);
  struct Case {
    std::string_view key_json;
    std::string_view tested;
  };
  for (const Case& each : {Case{"null", saved_key}, Case{R"("")", ""}, Case{R"("sk-being-edited-42424242")", "sk-being-edited-42424242"}}) {
    const json::Value data = data_of(call("profile_test", test_payload("claude_code", revision, each.key_json)));
    EXPECT_EQ(data.find("status")->as_string(), "model_ok");
    std::lock_guard lock(mutex_);
    ASSERT_FALSE(probes_.empty());
    const contract::ProbeRequest& sent = probes_.back();
    EXPECT_EQ(sent.key, each.tested) << each.key_json;
    EXPECT_EQ(sent.base_url, service_base);
    EXPECT_EQ(sent.protocol, Protocol::anthropic);
    EXPECT_EQ(sent.auth, AuthMethod::bearer);
    EXPECT_EQ(sent.model, "model-under-test");
    EXPECT_EQ(sent.kind, ProbeKind::model);
  }

  // Codex speaks the responses protocol; its saved key is empty, and null tests that empty key.
  const json::Value codex = data_of(call("profile_test", test_payload("codex", revision_of("codex"), "null")));
  EXPECT_EQ(codex.find("status")->as_string(), "model_ok");
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(probes_.back().protocol, Protocol::responses);
    EXPECT_EQ(probes_.back().key, "");
  }

  // The refusals below must add no probe: a stale revision conflicts, a held probe slot answers
  // PROBE_BUSY, and an installing update answers UPDATE_BUSY.
  const std::size_t probed = probes_.size();
  EXPECT_EQ(error_code_of(call("profile_test", test_payload("claude_code", "stale", "null"))), "PROFILE_CONFLICT");
  {
    // The test holds the slot's guard for this block, so the command finds the slot taken; the
    // guard is released at the end of the block.
    auto held = layer_->handle().state<ProbeState>().slot->try_lock();
    ASSERT_TRUE(held.has_value());
    const testing::Answer busy = call("profile_test", test_payload("claude_code", revision, "null"));
    EXPECT_NE(busy.text.find(R"("code":"PROBE_BUSY","message":"已有测试正在运行，请稍后再试。","retryable":true)"),
              std::string::npos)
        << busy.text;
  }
  layer_->handle().state<UpdatesState>().installing->store(true);
  EXPECT_EQ(error_code_of(call("profile_test", test_payload("claude_code", revision, "null"))), "UPDATE_BUSY");
  // The flag is cleared again so the fixture is left idle.
  layer_->handle().state<UpdatesState>().installing->store(false);
  EXPECT_EQ(probes_.size(), probed) << "a refused test reached the service";
}

TEST_F(ProfileNetworkCommandsTest, ProfileUsageAttachesBothHalvesAndFailuresStayOnTheCard) {
  // Before any save the site key is missing, and no query runs.
  EXPECT_EQ(error_code_of(call("profile_usage", request(R"({"agentId":"claude_code","revision":")" +
                                                        revision_of("claude_code") + "\"}"))),
            "KEY_MISSING");
  EXPECT_TRUE(queried_keys_.empty()) << "a request went out without a key";

  const std::string revision = save_key("claude_code", saved_key);
  // Both halves run with the saved key: usage succeeds and the token log fails. Each failure sits
  // on the card beside a null result instead of failing the whole call.
  const json::Value card =
      data_of(call("profile_usage", request(R"({"agentId":"claude_code","revision":")" + revision + "\"}")));
  EXPECT_EQ(card.find("usage")->find("totalAvailable")->as_string(), "1234");
  EXPECT_TRUE(card.find("usageError")->is_null());
  EXPECT_TRUE(card.find("tokenUsage")->is_null());
  EXPECT_EQ(card.find("tokenUsageError")->find("code")->as_string(), "SITE_UNREACHABLE");
  EXPECT_EQ(queried_keys_, (std::vector<std::string>{std::string(saved_key), std::string(saved_key)}));
  // Kept for the card: the listing shows the same results.
  const json::Value cards = data_of(call("profiles_get", request("{}")));
  EXPECT_EQ(cards.as_array()[1].find("usage")->find("totalAvailable")->as_string(), "1234");

  // A stale revision still conflicts.
  EXPECT_EQ(error_code_of(call("profile_usage", request(R"({"agentId":"claude_code","revision":"stale"})"))),
            "PROFILE_CONFLICT");
}

TEST_F(ProfileNetworkCommandsTest, AKeySavedWhileTheQueriesRunIsAConflictNotTheOldResults) {
  // Once held, the usage query blocks on the promise after recording its key.
  const std::string revision = save_key("claude_code", saved_key);
  hold_usage_ = true;
  auto responder = std::make_shared<testing::RecordingResponder>();
  // dispatch_command returns once the command is accepted, before the reply, so the test thread
  // can act while the query waits.
  ASSERT_TRUE(layer_->dispatch_command(make_invocation(
      "profile_usage", request(R"({"agentId":"claude_code","revision":")" + revision + "\"}"), responder)));
  // The profile lock is free while the usage request waits: another save goes through.
  save_key("claude_code", "sk-velquor-another-987654321");
  // Releasing the query lets the command finish. Its revision check now sees the newer save and
  // answers PROFILE_CONFLICT, and the card keeps no usage.
  usage_may_answer_.set_value();
  EXPECT_EQ(error_code_of(responder->wait()), "PROFILE_CONFLICT");
  const json::Value cards = data_of(call("profiles_get", request("{}")));
  EXPECT_TRUE(cards.as_array()[1].find("usage")->is_null()) << "the old key's results were attached";
}

// After the save, the settings file is cut off partway through the object.
TEST_F(ProfileNetworkCommandsTest, AFileThatDoesNotParseIsTheReplyOfBothAndNothingIsSent) {
  const std::string revision = save_key("claude_code", saved_key);
  velquor::testing::write_whole_file(home() / ".claude/settings.json", "{\n  \"model\": \"opus\",\n");
  // The revision is read after the break, so both calls send the listing's current revision.
  const std::string fresh = revision_of("claude_code");
  const std::string test_code = error_code_of(call("profile_test", test_payload("claude_code", fresh, "null")));
  const std::string usage_code = error_code_of(
      call("profile_usage", request(R"({"agentId":"claude_code","revision":")" + fresh + "\"}")));
  EXPECT_EQ(test_code, "CONFIG_PARSE_ERROR");
  EXPECT_EQ(usage_code, "CONFIG_PARSE_ERROR");
  // Neither command reached the network hooks.
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(probes_.empty());
  EXPECT_TRUE(queried_keys_.empty());
}

}  // namespace
}  // namespace velquor::desktop
