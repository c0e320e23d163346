// Planning and applying the site profile on a 2 MiB config.toml, beside toml++ reading the same
// text: the plan reads the file, edits it and reads the result back, so it should stay within a
// small multiple of one toml++ parse.
#include <benchmark/benchmark.h>

#include <string>

#include <toml++/toml.h>

#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/codex_plan.hpp"

namespace {

// A Codex configuration grown the way real ones grow: many trusted projects, profiles and
// providers, with comments, inline tables and arrays of tables along the way.
std::string large_config() {
  std::string text =
      "# Codex configuration\nmodel = \"o3\"  # default\napproval_policy = \"on-request\"\n"
      "shell_environment_policy = { inherit = \"core\", exclude = [\"AWS_*\"] }\n\n"
      "[model_providers.openai]\nname = \"OpenAI\"\nbase_url = \"https://api.openai.com/v1\"\n\n";
  for (int i = 0; text.size() < 2 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    text += "# project " + n + "\n[projects.\"/home/user/code/project-" + n + "\"]\ntrust_level = \"trusted\"\n\n";
    if (i % 10 == 0) {
      text += "[profiles.p" + n + "]\nmodel = \"gpt-" + n + "\"\nmodel_reasoning_effort = 'high'\n"
              "tools = { web_search = true, view_image = false }\n\n";
    }
    if (i % 25 == 0) {
      text += "[[mcp_servers.s" + n + ".tools]]\nname = \"search\"\nargs = [\n  \"--port\", # the port\n  \"80" + n +
              "\",\n]\n\n";
    }
  }
  return text;
}

const std::string& config() {
  static const std::string text = large_config();
  return text;
}

void BM_TomlppParse(benchmark::State& state) {
  for (auto _ : state) {
    toml::table table = toml::parse(config());
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * config().size()));
}
BENCHMARK(BM_TomlppParse)->Unit(benchmark::kMillisecond);

void BM_CodexSitePlan(benchmark::State& state) {
  for (auto _ : state) {
    auto plan = velquor::adapters::plan_agent_config(velquor::AgentId::codex, config(), "toml", "sk-bench", "gpt-5", 0,
                                                     "velq");
    if (!plan) state.SkipWithError("plan refused");
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * config().size()));
}
BENCHMARK(BM_CodexSitePlan)->Unit(benchmark::kMillisecond);

void BM_CodexCatalogStep(benchmark::State& state) {
  auto first = velquor::adapters::plan_agent_config(velquor::AgentId::codex, config(), "toml", "sk-bench", "gpt-5", 0,
                                                    "velq");
  for (auto _ : state) {
    auto plan = velquor::adapters::plan_codex_config(first->text, "/home/user/.codex/models.json", "velq");
    if (!plan) state.SkipWithError("plan refused");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_CodexCatalogStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
