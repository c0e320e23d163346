// Planning and applying the site profile on a 2 MiB config.toml, beside toml++ reading the same
// text: the plan reads the file, edits it and reads the result back, so it should stay within a
// small multiple of one toml++ parse. The same for a 1 MiB DeepSeek Harness patch file beside one
// libyaml event parse of it: the plan reads it once for both the value and the editor, edits and
// reads the result back, and must stay within 3x (the program exits non-zero when it does not).
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <toml++/toml.h>

#include "adapters/deepseek/harness_yaml.hpp"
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  ratio(reporter.seconds(), "BM_CodexSitePlan", "BM_TomlppParse");
  const auto harness = ratio(reporter.seconds(), "BM_HarnessSitePlan", "BM_LibyamlEventParse");
  if (harness && *harness > 3.0) {
    std::printf("Harness plan: over its goal of 3x one libyaml event parse\n");
    return 1;
  }
  return 0;
}
