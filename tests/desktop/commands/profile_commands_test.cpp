// The profile commands through the dispatcher: the jobs, the pre-steps and the reply envelopes,
// over a profile service on a fixture home.

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "desktop/layer_fixture.hpp"
#include "desktop/profile_service_fixture.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::desktop {
namespace {

using testing::sample_request_id;

class ProfileCommandsTest : public testing::LayerTest {
 protected:
  // The home holds a two-line Claude settings file and bin holds a claude script, with bin passed
  // as the search path so the executable can be found. The opencode version hook counts each of
  // its calls.
  void SetUp() override {
    std::filesystem::create_directories(home());
    velquor::testing::write_whole_file(home() / ".claude/settings.json", "{\n  \"model\": \"opus\"\n}\n");
    velquor::testing::write_whole_file(folder_.path() / "bin" / "claude", "#!/bin/sh\n");
    Services services;
    testing::use_local_profile_service(services, vault_, home(), {(folder_.path() / "bin").string()});
    services.profile_tools.opencode_version = [this](const AgentEnvironment&) {
      ++opencode_probes_;
      return std::optional<std::string>("1.2.3");
    };
    set_up_layer(std::move(services));
  }

  std::filesystem::path home() const { return folder_.path() / "home"; }

  json::Value data_of(const testing::Answer& answer) {
    EXPECT_TRUE(answer.resolved) << answer.text;
    auto reply = json::read(answer.text);
    EXPECT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->find("ok")->as_bool()) << answer.text;
    return *reply->find("data");
  }

  std::string request(std::string_view payload) {
    return R"({"request":{"requestId":")" + std::string(sample_request_id) + R"(","payload":)" + std::string(payload) + "}}";
  }

  // The listing holds six cards. Index 1 is taken as the claude_code card, which the save test
  // confirms by its agentId.
  json::Value claude_card() {
    const json::Value cards = data_of(call("profiles_get", request("{}")));
    EXPECT_EQ(cards.as_array().size(), 6u);
    return cards.as_array()[1];
  }

  std::shared_ptr<vault::MemoryVault> vault_ = std::make_shared<vault::MemoryVault>();
  std::atomic<int> opencode_probes_{0};
};

// Each step sends the revision from the previous card, because every write issues a new one.
TEST_F(ProfileCommandsTest, SaveActivateSwitchBackThroughTheCommands) {
  const std::string original = velquor::testing::read_whole_file(home() / ".claude/settings.json");
  json::Value card = claude_card();
  EXPECT_EQ(card.find("agentId")->as_string(), "claude_code");
  EXPECT_EQ(card.find("active")->as_string(), "original");
  // The version was probed once for the cards; a second listing within 30 s asks no more.
  claude_card();
  EXPECT_EQ(opencode_probes_.load(), 1);

  const std::string revision = card.find("revision")->as_string();
  // The key is sent with surrounding spaces and stored trimmed. The mask keeps the first six and
  // last four characters, so sk-velquor-0123456789 shows as sk-vel, six dots, then 6789.
  // Activation rewrites the Claude settings file.
  card = data_of(call("profile_save", request(R"({"agentId":"claude_code","revision":")" + revision +
                                              R"(","key":" sk-velquor-0123456789 ","model":"claude-opus-5","activate":true})")));
  EXPECT_EQ(card.find("active")->as_string(), "site");
  EXPECT_EQ(card.find("maskedKey")->as_string(), "sk-vel••••••6789");
  EXPECT_NE(velquor::testing::read_whole_file(home() / ".claude/settings.json"), original);

  const json::Value draft = data_of(call("profile_read_draft", request(R"({"agentId":"claude_code","revision":")" +
                                                                      card.find("revision")->as_string() + "\"}")));
  // The draft returns the trimmed key in full.
  EXPECT_EQ(draft.find("key")->as_string(), "sk-velquor-0123456789");

  // The original document is the settings text as it was before the first save.
  const json::Value documents = data_of(call("profile_documents", request(R"({"agentId":"claude_code","revision":")" +
                                                                         card.find("revision")->as_string() +
                                                                         R"(","kind":"original"})")));
  ASSERT_EQ(documents.as_array().size(), 1u);
  EXPECT_EQ(documents.as_array()[0].find("text")->as_string(), original);

  // The note is trimmed before it is kept.
  card = data_of(call("profile_note", request(R"({"agentId":"claude_code","revision":")" +
                                              card.find("revision")->as_string() +
                                              R"(","kind":"site","note":"  work  "})")));
  EXPECT_EQ(card.find("siteNote")->as_string(), "work");

  // Switching back to original restores the settings file byte for byte.
  card = data_of(call("profile_switch", request(R"({"agentId":"claude_code","revision":")" +
                                                card.find("revision")->as_string() + R"(","kind":"original"})")));
  EXPECT_EQ(card.find("active")->as_string(), "original");
  EXPECT_EQ(velquor::testing::read_whole_file(home() / ".claude/settings.json"), original);
}

// Each failure here is a resolved reply with ok false and an error code, not a rejection.
TEST_F(ProfileCommandsTest, ErrorsComeBackInTheEnvelope) {
  const std::string revision = claude_card().find("revision")->as_string();
  const auto error_of = [&](const testing::Answer& answer) {
    auto reply = json::read(answer.text);
    EXPECT_TRUE(reply && !reply->find("ok")->as_bool()) << answer.text;
    return reply ? reply->find("error")->find("code")->as_string() : std::string();
  };
  // Nothing has been saved yet, so switching to original finds no backup.
  EXPECT_EQ(error_of(call("profile_switch", request(R"({"agentId":"claude_code","revision":")" + revision +
                                                    R"(","kind":"original"})"))),
            "BACKUP_MISSING");
  EXPECT_EQ(error_of(call("profile_switch", request(R"({"agentId":"claude_code","revision":"stale","kind":"site"})"))),
            "PROFILE_CONFLICT");
  // The window label is compared exactly, so Main fails the guard.
  EXPECT_EQ(error_of(call("profiles_get", request("{}"), "Main")), "INPUT_INVALID");
  // Codex has no catalog source here: the pre-step refuses before any job.
  EXPECT_EQ(error_of(call("profile_switch", request(R"({"agentId":"codex","revision":"x","kind":"site"})"))),
            "CODEX_CATALOG_UNAVAILABLE");
  // A payload without its note field is rejected outright rather than answered with an envelope.
  const auto rejected = call("profile_note", request(R"({"agentId":"claude_code","revision":"x","kind":"site"})"));
  EXPECT_FALSE(rejected.resolved);

  // While an update installs, even the read-only listing answers UPDATE_BUSY.
  layer_->handle().state<UpdatesState>().installing->store(true);
  EXPECT_EQ(error_of(call("profiles_get", request("{}"))), "UPDATE_BUSY");
}

}  // namespace
}  // namespace velquor::desktop
