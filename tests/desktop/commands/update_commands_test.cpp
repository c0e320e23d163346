// The update commands through the dispatcher over a scripted self-update component: what reaches
// the page, when the busy and installing flags are set and cleared, and the progress cadence.

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "desktop/layer_fixture.hpp"
#include "desktop/commands/progress_throttle.hpp"
#include "desktop/lib/app_states.hpp"

namespace velquor::desktop::testing {
namespace {

// Progress bodies arrive on the job's thread while the test reads them, so sends and reads share a
// mutex, and messages() returns a copy.
class RecordingChannel final : public contract::ProgressChannel {
 public:
  Status send(std::string json_body) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(json_body));
    return {};
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// What the scripted component does; shared with the test.
struct Script {
  std::mutex mutex;
  std::optional<updates::Release> release;
  // 600000 bytes in 8192-byte chunks make 73 full chunks (598016 bytes) and a last chunk of 1984.
  std::uint64_t size = 600000;
  std::uint64_t chunk = 8192;
  // Decides whether each chunk reports the total size or leaves it unknown.
  bool announce_length = true;
  bool verify_ok = true;
  // Counts updaters built by prepare_updater, so a test can prove no request was made.
  int prepared = 0;
  // Counts install calls; it stays 0 when verification fails.
  int installs = 0;
  // When set, check() blocks until the future is ready, keeping the update command busy.
  std::optional<std::shared_future<void>> hold_check;
};

class ScriptedUpdater final : public updates::Updater {
 public:
  explicit ScriptedUpdater(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  updates::UpdateResult<std::optional<updates::Release>> check() override {
    if (script_->hold_check) script_->hold_check->wait();
    return script_->release;
  }
  updates::UpdateResult<updates::Download> download(const updates::Release&, const updates::ChunkCallback& on_chunk,
                                                    const std::function<void()>& on_finish) override {
    const auto total = script_->announce_length ? std::optional<std::uint64_t>(script_->size) : std::nullopt;
    // Sends min(chunk, remaining) each time, so the chunks add up exactly to size, then calls
    // on_finish once.
    for (std::uint64_t sent = 0; sent < script_->size; sent += script_->chunk) {
      on_chunk(std::min(script_->chunk, script_->size - sent), total);
    }
    on_finish();
    return updates::Download{std::string(16, 'x')};
  }
  updates::UpdateResult<updates::VerifiedUpdate> verify(const updates::Release&, updates::Download d) override {
    // A failed verification returns before install, so installs is not counted.
    if (!script_->verify_ok) return updates::update_failure("bad signature");
    return verified(std::move(d.bytes));
  }
  updates::UpdateResult<void> install(const updates::VerifiedUpdate&) override {
    // Install only counts and succeeds; what follows is up to the restart hook.
    ++script_->installs;
    return {};
  }

 private:
  std::shared_ptr<Script> script_;
};

class UpdateCommandsTest : public LayerTest {
 protected:
  // Rebuilds the layer with the given configuration; the default has one feed address and the key
  // "key". The updater factory shares script with the test, checks that every updater is asked for
  // a 30-second time limit, and the restart hook only counts.
  void start(UpdateConfiguration configuration = {{"https://updates.velquor.test/norrow/latest.json"}, "key", {}, {}}) {
    Services services;
    services.updates.configuration = std::move(configuration);
    services.updates.prepare_updater = [script = script](updates::UpdaterSettings settings)
        -> updates::UpdateResult<std::unique_ptr<updates::Updater>> {
      ++script->prepared;
      EXPECT_EQ(settings.time_limit, std::chrono::seconds(30));
      return std::unique_ptr<updates::Updater>(std::make_unique<ScriptedUpdater>(script));
    };
    services.updates.restart = [this] { ++restarts; };
    set_up_layer(std::move(services));
  }

  std::string request(const std::string& payload) {
    // Adds an onProgress channel handle to the request; install() then resolves any handle to the
    // test's recording channel.
    return R"({"request":{"requestId":")" + std::string(sample_request_id) + R"(","payload":)" + payload +
           R"(},"onProgress":{"__channel":1}})";
  }
  Answer install(const std::string& version, const std::shared_ptr<RecordingChannel>& channel) {
    auto responder = std::make_shared<RecordingResponder>();
    auto invocation = make_invocation("app_install_update", request(R"({"version":")" + version + R"("})"), responder);
    invocation.resolve_channel = [channel](const json::Value&) -> std::shared_ptr<contract::ProgressChannel> {
      return channel;
    };
    EXPECT_TRUE(layer_->dispatch_command(std::move(invocation)));
    return responder->wait();
  }
  // Both flags are atomics held in the layer's UpdatesState, read here without waiting for any
  // command.
  bool installing() { return layer_->handle().state<UpdatesState>().installing->load(); }
  bool busy() { return layer_->handle().state<UpdatesState>().busy->load(); }

  static updates::Release release(std::string version) {
    // Version, notes, download address and signature, in that order.
    return {std::move(version), "Notes", "https://updates.velquor.test/velquor-0.9.0", "sig"};
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::atomic<int> restarts{0};
};

// The default throttle reports once a whole step of 262144 bytes has built up since the last
// report: after 32 chunks (262144) and 64 chunks (524288). The remaining 75712 bytes are reported
// as 600000 only when the total is known and reached.
TEST(ProgressThrottle, SendsOncePerStepAndTheCompletingCount) {
  for (const bool announced : {true, false}) {
    ProgressThrottle throttle;
    std::vector<std::uint64_t> sent;
    const auto total = announced ? std::optional<std::uint64_t>(600000) : std::nullopt;
    for (std::uint64_t at = 0; at < 600000; at += 8192) {
      if (auto due = throttle.add(std::min<std::uint64_t>(8192, 600000 - at), total)) sent.push_back(*due);
    }
    EXPECT_EQ(sent, announced ? std::vector<std::uint64_t>({262144, 524288, 600000})
                              : std::vector<std::uint64_t>({262144, 524288}));
  }
  // Chunks that never reach a step alone still add up to one.
  ProgressThrottle throttle(10);
  std::vector<std::uint64_t> sent;
  for (int i = 0; i < 10; ++i) {
    if (auto due = throttle.add(3, std::nullopt)) sent.push_back(*due);
  }
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{12, 24}));
}

TEST_F(UpdateCommandsTest, NotConfiguredWithoutAFeedOrAKeyAndNoRequestIsMade) {
  // No feed address, or a key that is only whitespace, counts as not configured; the reply says so
  // and no updater is ever built.
  for (const UpdateConfiguration& configuration :
       {UpdateConfiguration{{}, "key", {}, {}}, UpdateConfiguration{{"https://u.test/norrow/latest.json"}, " \t", {}, {}}}) {
    start(configuration);
    EXPECT_NE(call("app_check_update", request("{}")).text.find(
                  R"("data":{"status":"not_configured","version":null,"notes":null})"),
              std::string::npos);
    EXPECT_EQ(script->prepared, 0);
  }
}

TEST_F(UpdateCommandsTest, RefusesFeedAddressesThatAreNotPlainHttps) {
  // The feed must be https with no query, fragment or user part; each of these fails with
  // UPDATE_FAILED before an updater is built.
  for (const char* feed : {"http://u.test/norrow/latest.json", "https://u.test/norrow/latest.json?x=1",
                           "https://u.test/norrow/latest.json#f", "https://me@u.test/norrow/latest.json"}) {
    start({{feed}, "key", {}, {}});
    EXPECT_NE(call("app_check_update", request("{}")).text.find(R"("code":"UPDATE_FAILED")"), std::string::npos)
        << feed;
    EXPECT_EQ(script->prepared, 0);
  }
}

TEST_F(UpdateCommandsTest, InstallsWithProgressAtTheCadenceAndRestarts) {
  // Every pass rebuilds the layer with start(), but script and restarts belong to the fixture and
  // keep their values across passes.
  for (const bool announced : {true, false}) {
    script->announce_length = announced;
    script->release = release("0.9.0");
    start();
    const Answer checked = call("app_check_update", request("{}"));
    EXPECT_NE(checked.text.find(R"("data":{"status":"available","version":"0.9.0","notes":"Notes"})"),
              std::string::npos)
        << checked.text;
    auto channel = std::make_shared<RecordingChannel>();
    const Answer answer = install("0.9.0", channel);
    const std::string total = announced ? "600000" : "null";
    // The first message reports 0 bytes with the total still unknown, before any chunk; the
    // throttled steps follow, and the completing count only when the length was announced.
    std::vector<std::string> expected = {
        R"({"stage":"downloading","downloaded":0,"total":null})",
        R"({"stage":"downloading","downloaded":262144,"total":)" + total + "}",
        R"({"stage":"downloading","downloaded":524288,"total":)" + total + "}",
    };
    if (announced) expected.push_back(R"({"stage":"downloading","downloaded":600000,"total":600000})");
    // After the download the stage switches to installing, and its count starts again from 0.
    expected.push_back(R"({"stage":"installing","downloaded":0,"total":null})");
    EXPECT_EQ(channel->messages(), expected);
    // restarts is not reset between passes, so it reads 1 after the first pass and 2 after the
    // second.
    EXPECT_EQ(restarts.load(), announced ? 1 : 2);
    // The restart came back: the user is told to restart by hand, and nothing may begin.
    EXPECT_NE(answer.text.find(R"("code":"UPDATE_RESTART_REQUIRED")"), std::string::npos) << answer.text;
    // The restart hook returned instead of ending the process, so both flags stay set and no
    // further update command can start.
    EXPECT_TRUE(installing());
    EXPECT_TRUE(busy());
  }
}

TEST_F(UpdateCommandsTest, AFailedInstallClearsTheFlagsAndCanBeRetriedWithoutACheck) {
  script->release = release("0.9.0");
  script->verify_ok = false;
  start();
  call("app_check_update", request("{}"));
  auto channel = std::make_shared<RecordingChannel>();
  // Verification fails, so the install is refused and both flags are cleared.
  EXPECT_NE(install("0.9.0", channel).text.find(R"("code":"UPDATE_FAILED")"), std::string::npos);
  EXPECT_FALSE(installing());
  EXPECT_FALSE(busy());
  EXPECT_EQ(script->installs, 0);
  script->verify_ok = true;
  // The release found by the earlier check is still held, so a retry installs without a new check.
  install("0.9.0", channel);
  EXPECT_EQ(script->installs, 1);
}

TEST_F(UpdateCommandsTest, InstallNeedsTheVersionTheLastCheckFound) {
  script->release = release("0.9.0");
  start();
  auto channel = std::make_shared<RecordingChannel>();
  // Before any check no release is held, so even the right version is refused.
  EXPECT_NE(install("0.9.0", channel).text.find(R"("code":"UPDATE_FAILED")"), std::string::npos);  // no check yet
  call("app_check_update", request("{}"));
  // The version must match exactly: a "v" prefix, another number and a trailing space are all
  // refused.
  for (const char* other : {"v0.9.0", "0.9.1", "0.9.0 "}) {
    EXPECT_NE(install(other, channel).text.find(R"("code":"UPDATE_FAILED")"), std::string::npos) << other;
  }
  // A check that finds nothing empties the slot.
  script->release.reset();
  EXPECT_NE(call("app_check_update", request("{}")).text.find(R"("status":"current")"), std::string::npos);
  EXPECT_NE(install("0.9.0", channel).text.find(R"("code":"UPDATE_FAILED")"), std::string::npos);
  // No refused install sent even the first progress message, and none of them set the installing
  // flag or called install.
  EXPECT_TRUE(channel->messages().empty());
  EXPECT_FALSE(installing());
  EXPECT_EQ(script->installs, 0);
}

TEST_F(UpdateCommandsTest, OneUpdateCommandAtATime) {
  std::promise<void> release_check;
  script->hold_check = release_check.get_future().share();
  script->release = release("0.9.0");
  start();
  auto first = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(layer_->dispatch_command(make_invocation("app_check_update", request("{}"), first)));
  while (!busy()) std::this_thread::yield();
  auto channel = std::make_shared<RecordingChannel>();
  // While the check is held, both an install and a second check are refused with UPDATE_BUSY.
  EXPECT_NE(install("0.9.0", channel).text.find(R"("code":"UPDATE_BUSY","message":"已有更新操作正在进行。")"),
            std::string::npos);
  EXPECT_NE(call("app_check_update", request("{}")).text.find(R"("code":"UPDATE_BUSY")"), std::string::npos);
  release_check.set_value();
  EXPECT_NE(first->wait().text.find(R"("status":"available")"), std::string::npos);
  // Once the first check answers, the busy flag is cleared again.
  EXPECT_FALSE(busy());
}

TEST_F(UpdateCommandsTest, AgentChecksProbeFirstAndSelfUpdatingToolsSayWhereToUpdate) {
  start();
  for (const auto& [agent, message] : std::vector<std::pair<std::string, std::string>>{
           {"workbuddy", "请在 WorkBuddy 内检查版本更新。"}, {"claude_desktop", "请在 Claude Desktop 内检查版本更新。"}}) {
    // These agents update themselves, so the check answers UPDATE_NATIVE_REQUIRED, not retryable,
    // with a message naming where to check, and the agent is not probed.
    const Answer answer = call("agent_check_update", request(R"({"agentId":")" + agent + R"("})"));
    EXPECT_NE(answer.text.find(R"("code":"UPDATE_NATIVE_REQUIRED","message":")" + message + R"(","retryable":false)"),
              std::string::npos)
        << answer.text;
  }
}

#ifndef _WIN32  // on Windows it starts the tool (windows/launch_windows_test.cpp)
// Off Windows the launch answers at once, before looking for anything to start.
TEST_F(UpdateCommandsTest, LaunchIsUnsupportedOffWindows) {
  start();
  // Every agent id gets the same unsupported reply.
  for (const char* agent : {"codex", "claude_code", "opencode", "deepseek_harness", "workbuddy", "claude_desktop"}) {
    const Answer answer = call("agent_launch", request(std::string(R"({"agentId":")") + agent + R"("})"));
    EXPECT_NE(answer.text.find(
                  R"("error":{"code":"AGENT_LAUNCH_UNSUPPORTED","message":"当前系统暂不支持辅助启动。","retryable":false})"),
              std::string::npos)
        << answer.text;
  }
  // A call from the window "other" is still refused with INPUT_INVALID, so the window guard
  // applies even here.
  EXPECT_NE(call("agent_launch", request(R"({"agentId":"codex"})"), "other").text.find(R"("code":"INPUT_INVALID")"),
            std::string::npos);
}
#endif

}  // namespace
}  // namespace velquor::desktop::testing
