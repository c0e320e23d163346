// The configuration-source registry over a fixture home: what a scan lists, ids that stay, manual
// sources, and the preview, document and reveal checks of identity and content.

#include "application/sources/native_source_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/json/reader.hpp"
#include "platform/files/file_system.hpp"
#include "platform/files/temp_folder.hpp"

namespace velquor::sources {
namespace {

using velquor::testing::TempFolder;

// Writes the file, making its folders first.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  velquor::testing::write_file(path, bytes);
}

class RegistryTest : public ::testing::Test {
 protected:
  std::unique_ptr<ConfigSourceRegistry> registry() {
    const std::string home = temp_.path().string();
    auto read = [home](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return home;
      if (name == "PATH") return "";
      return std::nullopt;
    };
    return new_native_source_registry(capture_agent_environment(read, "linux", "x86_64"));
  }
  std::filesystem::path home() const { return temp_.path(); }

  static const contract::AgentScan& of(const std::vector<contract::AgentScan>& scans, AgentId agent) {
    return scans[agent_index(agent)];
  }

  TempFolder temp_;
};

TEST_F(RegistryTest, EmptyHomeFindsNothingAndFailsNothing) {
  const auto scans = registry()->scan_agents();
  ASSERT_EQ(scans.size(), agent_count);
  for (const AgentId agent : all_agents) {
    const auto& scan = of(scans, agent);
    EXPECT_EQ(scan.agent_id, agent);
    EXPECT_EQ(scan.config_status, ConfigStatus::not_found);
    EXPECT_TRUE(scan.sources.empty());
    EXPECT_FALSE(scan.error.has_value());
    EXPECT_EQ(scan.environment.label, "linux 原生 · x86_64");
  }
  EXPECT_EQ(of(scans, AgentId::claude_desktop).name, "Claude Desktop");
}

TEST_F(RegistryTest, IdsStayPerFileAndCodexTomlTakesTheLoginBesideIt) {
  write_file(home() / ".codex/config.toml", "model = \"gpt-5\"\r\n");
  write_file(home() / ".codex/auth.json", R"({"auth_mode":"chatgpt","tokens":{}})");
  auto sources = registry();
  const auto first = of(sources->scan_agents(), AgentId::codex);
  ASSERT_EQ(first.config_status, ConfigStatus::found);
  ASSERT_EQ(first.sources.size(), 2u);
  const auto second = of(sources->scan_agents(), AgentId::codex);
  ASSERT_EQ(second.sources.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(first.sources[i].source_id, second.sources[i].source_id);
  EXPECT_NE(first.sources[0].source_id, first.sources[1].source_id);
  const auto& toml = first.sources[0];
  EXPECT_EQ(toml.format, "toml");
  EXPECT_EQ(toml.scope, "user");
  EXPECT_EQ(toml.schema_family, "codex_toml");
  EXPECT_NE(std::find(toml.warnings.begin(), toml.warnings.end(), "源文件使用 CRLF；已保留原始换行。"), toml.warnings.end());
  EXPECT_EQ(first.sources[1].schema_family, "codex_auth");
  EXPECT_EQ(first.sources[1].summary.credential_source, "ChatGPT 登录（auth.json）");
  if (toml.summary.credential_source != "Codex 原生认证") {
    EXPECT_EQ(toml.summary.credential_source, "ChatGPT 登录（auth.json）");
  }
  // A fresh registry (a restart) knows none of the ids.
  EXPECT_EQ(registry()->read_config_preview(toml.source_id, toml.content_hash).error().code, "SOURCE_NOT_FOUND");
}

TEST_F(RegistryTest, CodexLoginModes) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"auth_mode":"apikey"})", "API Key 登录（auth.json）"},
      {R"({"auth_mode":"api_key","tokens":{}})", "API Key 登录（auth.json）"},
      {R"({"auth_mode":"chatgpt"})", "ChatGPT 登录（auth.json）"},
      {R"({"auth_mode":"other","OPENAI_API_KEY":""})", "API Key（auth.json）"},
      {R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"x"}})", "登录令牌（auth.json，未声明 auth_mode）"},
      {R"({"tokens":[]})", "认证文件中未识别登录模式"},
      {"{}", "认证文件中未识别登录模式"},
      {"[]", "认证文件中未识别登录模式"},
  };
  for (const auto& [text, label] : cases) {
    const auto document = json::read(text);
    ASSERT_TRUE(document.has_value()) << text;
    EXPECT_EQ(codex_auth_login_mode(*document), label) << text;
  }
}

TEST_F(RegistryTest, AcceptedFilesPerAgent) {
  struct Case {
    AgentId agent;
    const char* name;
    const char* format;  // nullptr: refused
  };
  const Case cases[] = {
      {AgentId::codex, "config.TOML", "toml"},   {AgentId::codex, "auth.json", "json"},
      {AgentId::codex, "AUTH.JSON", nullptr},    {AgentId::codex, "other.json", nullptr},
      {AgentId::opencode, "a.JSONC", "jsonc"},   {AgentId::opencode, "a.yaml", nullptr},
      {AgentId::deepseek_harness, "x.yml", "yml"}, {AgentId::deepseek_harness, "x.json", nullptr},
      {AgentId::claude_code, "settings.json", "json"}, {AgentId::workbuddy, "models", nullptr},
      {AgentId::claude_desktop, "a.json.", nullptr}, {AgentId::claude_code, "a.\xff", nullptr},
  };
  for (const Case& c : cases) {
    const auto format = accepted_format(c.agent, std::filesystem::path("/x") / c.name);
    if (c.format == nullptr) {
      EXPECT_FALSE(format.has_value()) << c.name;
    } else {
      EXPECT_EQ(format.value_or("<none>"), c.format) << c.name;
    }
  }
}

TEST_F(RegistryTest, ManualSourceListedOnceAsManualAndRefusedFormats) {
  write_file(home() / ".claude/settings.json", R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-ant-secretsecretsecret123456"}})");
  write_file(home() / "elsewhere/other.json", "{}");
  auto sources = registry();
  const auto user = of(sources->scan_agents(), AgentId::claude_code);
  ASSERT_EQ(user.sources.size(), 1u);

  const auto refused = sources->choose_manual_source(AgentId::codex, home() / "elsewhere/other.json");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "FORMAT_UNSUPPORTED");

  // The candidate chosen again is the same source, now manual.
  const auto chosen = sources->choose_manual_source(AgentId::claude_code, home() / ".claude/../.claude/settings.json");
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  ASSERT_EQ(chosen->sources.size(), 1u);
  EXPECT_EQ(chosen->sources[0].source_id, user.sources[0].source_id);
  EXPECT_EQ(chosen->sources[0].scope, "manual");

  const auto other = sources->choose_manual_source(AgentId::claude_code, home() / "elsewhere/other.json");
  ASSERT_TRUE(other.has_value());
  ASSERT_EQ(other->sources.size(), 2u);
  EXPECT_EQ(other->sources[0].scope, "manual");
  EXPECT_EQ(other->sources[1].scope, "manual");
}

TEST_F(RegistryTest, FirstErrorKeptOtherSourcesStillListed) {
  write_file(home() / ".config/opencode/opencode.json", std::string(3 * 1024 * 1024, ' '));
  write_file(home() / ".config/opencode/opencode.jsonc", "\xff\xfe");
  auto scans = registry()->scan_agents();
  const auto& opencode = of(scans, AgentId::opencode);
  EXPECT_EQ(opencode.config_status, ConfigStatus::error);
  ASSERT_TRUE(opencode.error.has_value());
  EXPECT_EQ(opencode.error->code, "FILE_TOO_LARGE");

  write_file(home() / ".config/opencode/opencode.jsonc", "{}");
  scans = registry()->scan_agents();
  EXPECT_EQ(of(scans, AgentId::opencode).config_status, ConfigStatus::error);
  EXPECT_EQ(of(scans, AgentId::opencode).sources.size(), 1u);
}

TEST_F(RegistryTest, PreviewDocumentAndRevealCheckTheFile) {
  const std::string secret = "sk-ant-secretsecretsecret123456";
  const std::filesystem::path file = home() / ".claude/settings.json";
  write_file(file, R"({"env":{"ANTHROPIC_BASE_URL":"https://api.velquor.com","ANTHROPIC_AUTH_TOKEN":")" + secret + "\"}}");
  auto sources = registry();
  const auto source = of(sources->scan_agents(), AgentId::claude_code).sources.at(0);

  const auto preview = sources->read_config_preview(source.source_id, source.content_hash);
  ASSERT_TRUE(preview.has_value()) << preview.error().message;
  EXPECT_EQ(preview->format, "json");
  EXPECT_EQ(preview->text.find(secret), std::string::npos) << preview->text;

  const auto document = sources->read_config_document(source.source_id, source.content_hash);
  ASSERT_TRUE(document.has_value());
  EXPECT_NE(document->text.find(secret), std::string::npos);
  const std::vector<std::string> token_path = {"env", "ANTHROPIC_AUTH_TOKEN"};
  EXPECT_NE(std::find(document->sensitive_paths.begin(), document->sensitive_paths.end(), token_path),
            document->sensitive_paths.end());

  const auto revealed = sources->reveal_config_source(source.source_id);
  ASSERT_TRUE(revealed.has_value());
  // The file's final path, as the file layer gives it (on Windows in its extended-length form).
  EXPECT_EQ(*revealed, files::native_file_system().final_path(file).value());

  // Edited in place: the old hash no longer reads. Wine 8 makes creation times up from the
  // modification time, so there the edited file is another file already.
  write_file(file, "{}");
  if (!velquor::testing::running_under_wine()) {
    EXPECT_EQ(sources->read_config_preview(source.source_id, source.content_hash).error().message,
              "配置已变化，请重新检测后再打开预览。");
    EXPECT_EQ(sources->read_config_document(source.source_id, source.content_hash).error().message,
              "文件已变化，请重新检测后读取。");
  } else {
    EXPECT_EQ(sources->read_config_preview(source.source_id, source.content_hash).error().code,
              "FILE_CHANGED_DURING_READ");
  }

  // Replaced by another file: not the registered file until the next scan.
  write_file(home() / ".claude/settings.json.new", "{}");
  std::filesystem::rename(home() / ".claude/settings.json.new", file);
  EXPECT_EQ(sources->reveal_config_source(source.source_id).error().code, "FILE_CHANGED_DURING_READ");
  const auto again = of(sources->scan_agents(), AgentId::claude_code).sources.at(0);
  EXPECT_EQ(again.source_id, source.source_id);
  EXPECT_TRUE(sources->reveal_config_source(source.source_id).has_value());
  EXPECT_EQ(sources->reveal_config_source("not-an-id").error().code, "SOURCE_NOT_FOUND");
}

}  // namespace
}  // namespace velquor::sources
