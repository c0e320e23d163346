// The configuration-source commands and the diagnostics export through the dispatcher, with file
// dialogs that answer what the test sets.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "application/sources/native_source_registry.hpp"
#include "core/json/reader.hpp"
#include "desktop/commands/diagnostics_commands.hpp"
#include "desktop/layer_fixture.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::desktop::testing {
namespace {

constexpr std::string_view request_id = "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

std::string request(std::string_view payload) {
  return std::string(R"({"request":{"requestId":")") + std::string(request_id) + R"(","payload":)" +
         std::string(payload) + "}}";
}

class AnsweringDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> open_dialog_choice(const DialogOptions& options) override {
    return take(options);
  }
  std::optional<std::filesystem::path> save_dialog_choice(const DialogOptions& options) override {
    return take(options);
  }
  void answer(std::optional<std::filesystem::path> next) {
    std::lock_guard lock(mutex_);
    next_ = std::move(next);
  }
  DialogOptions last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::optional<std::filesystem::path> take(const DialogOptions& options) {
    std::lock_guard lock(mutex_);
    last_ = options;
    return next_;
  }
  std::mutex mutex_;
  std::optional<std::filesystem::path> next_;
  DialogOptions last_;
};

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SourceCommandsTest : public LayerTest {
 protected:
  void SetUp() override {
    home_ = folder_ / "home";
    std::filesystem::create_directories(home_ / ".claude");
    std::ofstream(home_ / ".claude/settings.json") << R"({"env":{"ANTHROPIC_AUTH_TOKEN":")" << secret_ << R"("}})";
    Services services;
    const std::string home = home_.string();
    services.new_source_registry = [home] {
      auto read = [home](std::string_view name) -> std::optional<std::string> {
        if (name == "HOME") return home;
        return std::nullopt;
      };
      return sources::new_native_source_registry(capture_agent_environment(read, "linux", "x86_64"));
    };
    services.file_dialogs = dialogs_;
    set_up_layer(services);
  }

  json::Value reply(std::string_view command, std::string_view payload) {
    const Answer answer = call(command, request(payload));
    EXPECT_TRUE(answer.resolved) << answer.text;
    auto value = json::read(answer.text);
    EXPECT_TRUE(value.has_value()) << answer.text;
    return value ? std::move(*value) : json::Value();
  }

  std::filesystem::path home_;
  const std::string secret_ = "sk-ant-plantedplantedplanted0123456789";
  std::shared_ptr<AnsweringDialogs> dialogs_ = std::make_shared<AnsweringDialogs>();
};

TEST_F(SourceCommandsTest, ChooseSourceCancelledRefusedAndRegistered) {
  dialogs_->answer(std::nullopt);
  EXPECT_EQ(call("config_choose_source", request(R"({"agentId":"codex"})")).text,
            R"({"ok":true,"requestId":"6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","data":null})");
  EXPECT_EQ(dialogs_->last().title, "选择配置文件（只读）");
  EXPECT_EQ(dialogs_->last().filter_name, "Agent 配置");
  EXPECT_EQ(dialogs_->last().extensions, (std::vector<std::string>{"toml", "json"}));

  dialogs_->answer(home_ / ".claude/settings.json");
  const json::Value refused = reply("config_choose_source", R"({"agentId":"deepseek_harness"})");
  EXPECT_EQ(refused.find("error")->find("code")->as_string(), "FORMAT_UNSUPPORTED");
  EXPECT_EQ(dialogs_->last().extensions, (std::vector<std::string>{"yml", "yaml"}));

  const json::Value chosen = reply("config_choose_source", R"({"agentId":"claude_code"})");
  ASSERT_TRUE(chosen.find("ok")->as_bool()) << json::to_compact(chosen);
  const json::Value& source = chosen.find("data")->find("sources")->as_array().at(0);
  EXPECT_EQ(source.find("scope")->as_string(), "manual");
}

TEST_F(SourceCommandsTest, DiagnosticsHoldsNoPathKeyOrTextAndAFailedWriteLeavesNoFile) {
  ASSERT_TRUE(reply("agents_scan", "{}").find("ok")->as_bool());
  const std::filesystem::path target = folder_ / "out.json";
  std::ofstream(target) << "an older export";
  dialogs_->answer(target);
  const json::Value written = reply("diagnostics_export", "{}");
  EXPECT_TRUE(written.find("data")->as_bool()) << json::to_compact(written);
  EXPECT_EQ(dialogs_->last().suggested_name, "norrow-diagnostics.json");
  EXPECT_EQ(dialogs_->last().title, "导出脱敏诊断 · 分享前请检查");
  const std::string text = read_all(target);
  EXPECT_TRUE(text.starts_with("{\n  \"agents\": [\n")) << text;
  EXPECT_TRUE(text.ends_with("}")) << text;
  EXPECT_EQ(text.find(secret_), std::string::npos);
  EXPECT_EQ(text.find(home_.string()), std::string::npos);
  EXPECT_EQ(text.find("ANTHROPIC"), std::string::npos);
  EXPECT_NE(text.find("\"schemaFamily\": "), std::string::npos);

  // A folder that does not exist: no file, the first message.
  const std::filesystem::path nowhere = folder_ / "missing" / "out.json";
  dialogs_->answer(nowhere);
  const json::Value failed = reply("diagnostics_export", "{}");
  ASSERT_NE(failed.find("error"), nullptr) << json::to_compact(failed);
  EXPECT_EQ(failed.find("error")->find("message")->as_string(), "无法保存诊断文件，请选择可写位置。");
  EXPECT_FALSE(std::filesystem::exists(nowhere));

  dialogs_->answer(std::nullopt);
  EXPECT_FALSE(reply("diagnostics_export", "{}").find("data")->as_bool());
}

// An export chosen through a link (a dotfile manager's, say) is written where the link leads.
TEST_F(SourceCommandsTest, DiagnosticsThroughALinkWriteTheLinkedFile) {
  ASSERT_TRUE(reply("agents_scan", "{}").find("ok")->as_bool());
  std::filesystem::create_directory(folder_ / "kept");
  std::ofstream(folder_ / "kept" / "out.json") << "an older export";
  if (!velquor::testing::make_symlink("kept/out.json", folder_ / "link.json")) GTEST_SKIP() << "no symbolic links on this system";
  dialogs_->answer(folder_ / "link.json");
  EXPECT_TRUE(reply("diagnostics_export", "{}").find("data")->as_bool());
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.json"));
  EXPECT_TRUE(read_all(folder_ / "kept" / "out.json").starts_with("{\n  \"agents\": [\n"));
}

TEST(DiagnosticsDocumentTest, StartUpInventoryLayout) {
  contract::AgentScan entry;
  entry.agent_id = AgentId::opencode;
  entry.config_status = ConfigStatus::error;
  entry.error = make_app_error("FILE_TOO_LARGE", "配置文件超过 2 MiB 安全上限。", false);
  entry.executable.status = ExecutableStatus::found;
  entry.executable.path = "/usr/bin/opencode";
  contract::ConfigSource source;
  source.source_id = "id";
  source.path = "/home/u/.config/opencode/opencode.json";
  source.scope = "user";
  source.schema_family = "opencode_json";
  source.content_hash = "ab";
  entry.sources.push_back(source);
  const std::string text = diagnostics_document({entry});
  const std::string expected_agents =
      "{\n  \"agents\": [\n    {\n      \"agentId\": \"opencode\",\n      \"configStatus\": \"error\",\n"
      "      \"errorCode\": \"FILE_TOO_LARGE\",\n      \"executableStatus\": \"found\",\n      \"sources\": [\n"
      "        {\n          \"contentHash\": \"ab\",\n          \"schemaFamily\": \"opencode_json\",\n"
      "          \"scope\": \"user\"\n        }\n      ]\n    }\n  ],\n  \"appVersion\": \"0.1.3\",\n";
  EXPECT_TRUE(text.starts_with(expected_agents)) << text;
  EXPECT_TRUE(text.ends_with("  \"siteConfigured\": true\n}")) << text;
  EXPECT_EQ(text.find("安全上限"), std::string::npos);
  EXPECT_EQ(text.find("/home/u"), std::string::npos);
}

}  // namespace
}  // namespace velquor::desktop::testing
