// What a switch to the site profile costs on a 2 MiB config.toml (both Codex steps, the edit and
// the read-back, as one plan) beside one toml++ parse of the same text; a plan of a 2 MiB OpenCode
// file beside one parse of it by the project's own JSON-with-comments reader; a plan of a 1 MiB
// DeepSeek Harness patch file beside one libyaml event parse of it. Goal: each plan within 3 times
// its reference; the program prints the ratios and exits non-zero on a miss.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <yaml.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <toml++/toml.h>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/agent_plan.hpp"
#include "adapters/patches/codex_plan.hpp"
#include "adapters/patches/harness_plan.hpp"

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

void BM_CodexSwitchPlan(benchmark::State& state) {
  for (auto _ : state) {
    auto plan = velquor::adapters::plan_codex_site_config(config(), "sk-bench", "gpt-5", "velq",
                                                         std::string_view("/home/user/.codex/models.json"));
    if (!plan) state.SkipWithError("plan refused");
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * config().size()));
}
BENCHMARK(BM_CodexSwitchPlan)->Unit(benchmark::kMillisecond);

// An OpenCode file of the same size: many MCP servers, comments and trailing commas.
std::string large_opencode() {
  std::string text = "// OpenCode configuration\n{\n  \"$schema\": \"https://opencode.ai/config.json\",\n"
                     "  \"model\": \"anthropic/claude-sonnet-4\", // the default\n"
                     "  \"provider\": {\n    \"ollama\": { \"npm\": \"@ai-sdk/openai-compatible\" },\n  },\n"
                     "  \"enabled_providers\": [\"anthropic\", \"velquor\", \"openai\"],\n  \"mcp\": {\n";
  for (int i = 0; text.size() < 2 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    text += "    /* server " + n + " */\n    \"server-" + n + "\": {\n      \"type\": \"local\",\n"
            "      \"command\": [\"npx\", \"-y\", \"mcp-" + n + "\", \"--port\", \"80" + n + "\"], // local\n"
            "      \"enabled\": true,\n    },\n";
  }
  text += "  },\n}\n";
  return text;
}

const std::string& opencode() {
  static const std::string text = large_opencode();
  return text;
}

void BM_JsoncParse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = velquor::adapters::parse_config_document(opencode(), "jsonc");
    if (!value) state.SkipWithError("parse refused");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * opencode().size()));
}
BENCHMARK(BM_JsoncParse)->Unit(benchmark::kMillisecond);

void BM_OpenCodePlan(benchmark::State& state) {
  for (auto _ : state) {
    auto plan = velquor::adapters::plan_agent_config(velquor::AgentId::opencode, opencode(), "jsonc", "sk-bench",
                                                     "gpt-5", 1, "");
    if (!plan) state.SkipWithError("plan refused");
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * opencode().size()));
}
BENCHMARK(BM_OpenCodePlan)->Unit(benchmark::kMillisecond);

// A Harness patch file grown with many items: block mappings and sequences, flow mappings,
// comments, anchors and aliases, quoted and block scalars; Velquor's two items sit among them.
std::string large_patch_file() {
  std::string text = "# DeepSeek Harness patches\n\n";
  for (int i = 0; text.size() < 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    text += "- id: tool-" + n + "          # tool " + n + "\n  config:\n    command: \"run --port 80" + n +
            "\"\n    env: {LEVEL: info, RETRIES: 3}\n    args:\n      - --verbose\n      - '--name=t" + n + "'\n";
    if (i % 7 == 0) text += "    prompt: |\n      Line one of " + n + "\n      Line two: keep it short.\n";
    if (i % 11 == 0) text += "    limits: &limits" + n + " {cpu: 2, memory: 512}\n  disabled: false\n";
    if (i % 11 == 1) text += "    limits: *limits" + std::to_string(i - 1) + "\n";
    if (i == 500) {
      text += "- id: llm-deepseek\n  config:\n    apiKeyEnv: DEEPSEEK_API_KEY\n    baseURL: https://api.deepseek.com\n"
              "    models:\n      - id: deepseek-chat\n  disabled: true\n";
    }
  }
  text += "- id: agent-default-model\n  config:\n    model: deepseek-chat\n    provider: deepseek\n";
  return text;
}

const std::string& patch_file() {
  static const std::string text = large_patch_file();
  return text;
}

void BM_LibyamlEventParse(benchmark::State& state) {
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(patch_file().data()), patch_file().size());
    std::size_t events = 0;
    for (bool done = false; !done;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) {
        state.SkipWithError("libyaml refused the text");
        break;
      }
      done = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++events;
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patch_file().size()));
}
BENCHMARK(BM_LibyamlEventParse)->Unit(benchmark::kMillisecond);

void BM_HarnessSitePlan(benchmark::State& state) {
  for (auto _ : state) {
    auto plan = velquor::adapters::patch_harness_provider(patch_file(), false, "sk-bench", "gpt-5");
    if (!plan) state.SkipWithError("plan refused");
    if (plan && plan->changes.size() != 6) state.SkipWithError("unexpected plan");
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patch_file().size()));
}
BENCHMARK(BM_HarnessSitePlan)->Unit(benchmark::kMillisecond);

// Keeps the processor time per iteration of every run, for the ratios after the runs (the machine may
// be shared, so wall time would measure the neighbours too).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        seconds_[run.run_name.function_name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }

 private:
  std::map<std::string, double> seconds_;
};

// The ratio of two runs, printed; nothing when either was filtered out or failed.
std::optional<double> ratio(const std::map<std::string, double>& seconds, const char* measured, const char* reference) {
  const auto a = seconds.find(measured);
  const auto b = seconds.find(reference);
  if (a == seconds.end() || b == seconds.end()) return std::nullopt;
  const double r = a->second / b->second;
  std::printf("%s / %s = %.2fx\n", measured, reference, r);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // glibc raises its mmap threshold after a large block is freed, so a run after another one that
  // freed large blocks allocates differently (without page faults): fixed thresholds give every
  // run, measured or reference, the same allocator whatever ran before it.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  constexpr double goal = 3.0;
  bool met = true;
  const std::pair<const char*, const char*> pairs[] = {{"BM_CodexSwitchPlan", "BM_TomlppParse"},
                                                       {"BM_OpenCodePlan", "BM_JsoncParse"},
                                                       {"BM_HarnessSitePlan", "BM_LibyamlEventParse"}};
  for (const auto& [measured, reference] : pairs) {
    const auto r = ratio(reporter.seconds(), measured, reference);
    if (r && *r > goal) {
      std::printf("%s: over its goal of %.0fx\n", measured, goal);
      met = false;
    }
  }
  return met ? 0 : 1;
}
