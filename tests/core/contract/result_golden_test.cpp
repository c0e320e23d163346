// Every written record, once fully filled and once with every optional member empty, compared
// byte for byte with its golden file. Set VELQUOR_UPDATE_GOLDEN=1 to rewrite the files after a
// deliberate change (and review the diff).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/contract/profile_results.hpp"
#include "core/json/reader.hpp"
#include "core/record/writer.hpp"

namespace velquor::contract {
namespace {

// The message mixes non-ASCII text, escaped quotes and a trailing newline, so each golden file
// that embeds it fixes how the writer escapes all three.
AppError sample_error() { return make_app_error("PROFILE_CONFLICT", "本地配置已变化，\"请\"刷新。\n", true); }

// The backslashes in the Windows path test escaping inside written strings.
ExecutableInfo full_executable() { return {ExecutableStatus::found, "C:\\Tools\\codex.cmd", "0.41.0"}; }
EnvironmentInfo environment() { return {"windows", "x86_64", "Windows x64"}; }

// Every member is filled, including the nested summary used for SourceSummary.full. One string in
// the last member holds a raw tab that the writer must escape.
ConfigSource full_source() {
  return {"src-1",
          "/home/u/.codex/config.toml",
          "user",
          "codex_toml",
          std::string(64, 'a'),
          "2026-12-15T20:53:13.042Z",
          "toml",
          {"velquor", "https://api.example/v1", "gpt-6-astra", "auth.json"},
          {"tab\there", "中文"}};
}

// Numeric values travel as strings here, including a negative one and a 30-digit one beyond any
// 64-bit integer, so the golden fixes how such texts are written.
UsageSnapshot full_usage() { return {"-5", "123456789012345678901234567890", "0", true, "2026-12-15T20:53:13.042Z", "raw_quota"}; }

TokenUsage full_tokens() {
  // The first text has 39 digits, past any 64-bit integer; the two plain integers sit beside it to
  // show how mixed numeric members are written.
  return {"340282366920938463463374607431768211455", "1", "2", 7, 1000, "2026-01-01T00:00:00Z", "2026-12-15T20:53:13Z",
          "2026-12-15T20:53:13.042Z"};
}

// The first member is a 19-digit unsigned value, so the golden fixes how wide integers are
// written.
Settings settings() { return {9223372036854775807u, true, false, "/profiles", "zh-CN", "https://api.example/v1", "gpt-6-astra"}; }

SiteStatus full_site() {
  return {true, "velquor", "https://api.example", "https://api.example/api/usage/token/", 3,
          CredentialState::saved_unverified, "ab••••••gh", full_usage(), sample_error()};
}
// Same site as full_site but with count 0, a missing credential and the last three members left
// empty, giving the variant with empty optional members.
SiteStatus empty_site() { return {true, "velquor", "https://api.example", "https://api.example/api/usage/token/", 0, CredentialState::missing, {}, {}, {}}; }

AgentScan full_scan() {
  return {AgentId::deepseek_harness, "DeepSeek Harness", full_executable(), ConfigStatus::error, {full_source()},
          sample_error(), environment()};
}
// Only the environment is given; everything else stays default or empty.
AgentScan empty_scan() { return {AgentId::codex, "Codex", {}, ConfigStatus::not_scanned, {}, {}, environment()}; }

// The literal parses, so its result is dereferenced directly. Its unordered keys, 1.50, -0 and
// out-of-range 1e400 check how key order and verbatim number text come out in the records that
// embed this value.
json::Value document() { return *json::read(R"({"b":{"z":1.50,"y":[true,null,"s"]},"a":-0,"c":1e400})"); }

// Sets every member of ProfileCard, so the full golden has nothing left empty; its original also
// supplies OriginalSummary.full.
ProfileCard full_card() {
  ProfileCard card;
  card.agent_id = AgentId::claude_code;
  card.revision = std::string(64, 'f');
  card.model = "gpt-6-astra";
  card.has_key = true;
  card.masked_key = "sk-abc••••••wxyz";
  card.site_note = "note";
  card.original_note = "原始";
  card.active = active_profile::site;
  card.original = OriginalSummary{"Anthropic", "https://api.anthropic.example", "claude", "API Key", true};
  card.files = {"/home/u/.claude/settings.json"};
  card.can_apply = true;
  card.can_restore = true;
  card.pending_changes = true;
  card.requires_migration = true;
  card.apply_unavailable = "不可用";
  card.usage = full_usage();
  card.usage_error = sample_error();
  card.token_usage = full_tokens();
  card.token_usage_error = sample_error();
  card.error = sample_error();
  return card;
}

// Pairs the file stem under the fixture folder with a function producing the bytes to compare.
struct Golden {
  std::string name;
  std::function<std::string()> write;
};

// T is given explicitly at each call, since a lambda or function name alone cannot deduce the
// std::function parameter. make is copied into the writer, so each call builds a fresh record.
template <typename T>
Golden golden(std::string name, std::function<T()> make) {
  return {std::move(name), [make] { return record::to_compact_json(make()); }};
}

// Most types appear as a .full and .empty pair; the rest appear once.
std::vector<Golden> goldens() {
  return {
      golden<AppError>("AppError", [] { return make_app_error("INPUT_INVALID", "请求无效。", false); }),
      golden<ExecutableInfo>("ExecutableInfo.full", full_executable),
      golden<ExecutableInfo>("ExecutableInfo.empty", [] { return ExecutableInfo{}; }),
      golden<EnvironmentInfo>("EnvironmentInfo", environment),
      golden<SourceSummary>("SourceSummary.full", [] { return full_source().summary; }),
      golden<SourceSummary>("SourceSummary.empty", [] { return SourceSummary{{}, {}, {}, "none"}; }),
      golden<ConfigSource>("ConfigSource.full", full_source),
      golden<ConfigSource>("ConfigSource.empty", [] { return ConfigSource{}; }),
      golden<AgentScan>("AgentScan.full", full_scan),
      golden<AgentScan>("AgentScan.empty", empty_scan),
      golden<ConfigPreview>("ConfigPreview.full",
                            [] { return ConfigPreview{"src-1", std::string(64, 'b'), "model = \"x\"\n", "toml", {"w"}}; }),
      golden<ConfigPreview>("ConfigPreview.empty", [] { return ConfigPreview{}; }),
      golden<ConfigDocument>("ConfigDocument.full",
                             [] {
                               return ConfigDocument{"src-1", std::string(64, 'c'), "/p/settings.json", "json",
                                                     "claude_settings", "{\"b\":1}", document(),
                                                     {{"env", "ANTHROPIC_AUTH_TOKEN"}, {}}, "2026-12-15T20:53:13.042Z"};
                             }),
      golden<ConfigDocument>("ConfigDocument.empty", [] { return ConfigDocument{}; }),
      golden<Settings>("Settings", settings),
      golden<UsageSnapshot>("UsageSnapshot", full_usage),
      golden<TokenUsage>("TokenUsage.full", full_tokens),
      golden<TokenUsage>("TokenUsage.empty", [] { return TokenUsage{}; }),
      golden<SiteStatus>("SiteStatus.full", full_site),
      golden<SiteStatus>("SiteStatus.empty", empty_site),
      golden<AgentVersionStatus>("AgentVersionStatus.full",
                                 [] {
                                   // Fills every member regardless of the failed status, so
                                   // nothing is left empty in the written record.
                                   return AgentVersionStatus{AgentId::deepseek_harness, "/opt/dsh", VersionProbeStatus::failed,
                                                             "1.2.3", "2026-12-15T20:53:13.5+00:00", AgentEdition::desktop,
                                                             "2.0.0", sample_error()};
                                 }),
      golden<AgentVersionStatus>("AgentVersionStatus.empty", [] { return AgentVersionStatus{}; }),
      golden<ProbeResult>("ProbeResult.full",
                          [] {
                            // The two integers differ, so a swap between those members would
                            // change the golden bytes.
                            return ProbeResult{ProbeStatus::model_ok, "https://api.example/v1/responses", 65535, 1234,
                                               "2026-12-15T20:53:13+00:00", "pong", sample_error()};
                          }),
      golden<ProbeResult>("ProbeResult.empty", [] { return ProbeResult{}; }),
      golden<LaunchResult>("LaunchResult", [] { return LaunchResult{AgentId::claude_desktop, LaunchMode::desktop}; }),
      golden<AgentUpdateCheck>("AgentUpdateCheck.full",
                               [] {
                                 return AgentUpdateCheck{"1.0.0", "1.1.0", AgentUpdateStatus::local_newer,
                                                         "https://registry.npmjs.org/x/latest", "2026-12-15T20:53:13+00:00"};
                               }),
      golden<AgentUpdateCheck>("AgentUpdateCheck.empty", [] { return AgentUpdateCheck{}; }),
      golden<AppUpdateCheck>("AppUpdateCheck.full",
                             [] { return AppUpdateCheck{AppUpdateStatus::available, "0.2.0", "# Notes\n- a"}; }),
      golden<AppUpdateCheck>("AppUpdateCheck.empty", [] { return AppUpdateCheck{}; }),
      golden<Bootstrap>("Bootstrap.full",
                        [] { return Bootstrap{"0.1.3", "0.2.0-draft.1", {full_scan(), empty_scan()}, settings(), full_site()}; }),
      golden<Bootstrap>("Bootstrap.empty", [] { return Bootstrap{"0.1.3", "0.2.0-draft.1", {}, settings(), empty_site()}; }),
      golden<OriginalSummary>("OriginalSummary.full", [] { return *full_card().original; }),
      golden<OriginalSummary>("OriginalSummary.empty", [] { return OriginalSummary{}; }),
      golden<ProfileCard>("ProfileCard.full", full_card),
      golden<ProfileCard>("ProfileCard.empty", [] { return ProfileCard{}; }),
      golden<ProfileDraft>("ProfileDraft.full",
                           [] { return ProfileDraft{document().as_object(), "sk-secret", "gpt-6-astra"}; }),
      golden<ProfileDraft>("ProfileDraft.empty", [] { return ProfileDraft{}; }),
      golden<ProfileDocument>("ProfileDocument.full",
                              [] {
                                return ProfileDocument{"/p/config.toml", "toml", "a = 1\n", document(),
                                                       {{"model_providers", "velquor", "api_key"}}};
                              }),
      golden<ProfileDocument>("ProfileDocument.empty", [] { return ProfileDocument{}; }),
      golden<UpdateProgress>("UpdateProgress.full",
                             [] { return UpdateProgress{UpdateStage::downloading, 262144, 18446744073709551615u}; }),
      golden<UpdateProgress>("UpdateProgress.empty", [] { return UpdateProgress{UpdateStage::installing, 0, {}}; }),
  };
}

// VELQUOR_FIXTURES_DIR must expand to a string literal, since it is joined to the next literal at
// compile time before the name is appended.
std::string golden_path(const std::string& name) { return VELQUOR_FIXTURES_DIR "/contract/results/" + name + ".json"; }

TEST(ResultRecords, MatchTheirGoldenFilesByteForByte) {
  // Only presence is tested, so any value of the variable turns on rewriting.
  const bool update = std::getenv("VELQUOR_UPDATE_GOLDEN") != nullptr;
  for (const auto& g : goldens()) {
    // Tags each failure with the record's name, as all records run in one test.
    SCOPED_TRACE(g.name);
    // Builds the record anew and writes it in compact form.
    const std::string written = g.write();
    if (update) {
      // Binary mode keeps the bytes exactly as written on every platform; continue skips both the
      // comparison and the JSON check for this record.
      std::ofstream(golden_path(g.name), std::ios::binary) << written;
      continue;
    }
    std::ifstream file(golden_path(g.name), std::ios::binary);
    // ASSERT stops the whole test here, so records after a missing file go unchecked in that run.
    ASSERT_TRUE(file) << "missing golden file " << golden_path(g.name);
    std::stringstream expected;
    // Copies the whole file through its buffer so the comparison sees every byte, newlines
    // included.
    expected << file.rdbuf();
    EXPECT_EQ(written, expected.str());
    // Every reply is valid JSON.
    EXPECT_TRUE(json::read(written)) << written;
  }
}

}  // namespace
}  // namespace velquor::contract
