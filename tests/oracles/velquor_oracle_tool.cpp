// Writes what Velquor would write for a site profile, and what it writes back on the revert, into a
// private home, so the real agent programs can be asked whether they still read their files
// (scripts/checks/real-tools).
//
//   velquor_oracle_tool switch <agent> <plan.json> <target>... [--model M] [--key K]
//       [--opencode-major N] [--catalog-from <codex catalog.json> --catalog-path <file>
//       --provider-id ID --whitelist TEXT]
//   velquor_oracle_tool revert <agent> <plan.json>
//   velquor_oracle_tool versions
//   velquor_oracle_tool catalog <catalog.json>
//
// switch reads the targets (a missing one is absent), plans them, writes every planned file (and
// the generated Codex model catalog) and keeps the plan; revert plans the switch back from the
// files as they are now and writes the result. VELQUOR_ORACLE_FAULT plants a fault in what is
// written, to show the check fails: "toml" breaks the TOML written, "catalog" drops a field every
// catalog entry needs.
//
// versions runs Velquor's installed-version probe of Codex, Claude Code and OpenCode in this
// process's environment (PATH decides which programs it finds) and prints one status record per
// line; catalog runs Velquor's read of Codex's own catalog (the model cache, else the installed
// Codex's `debug models --bundled`) and writes what it read, for switch's --catalog-from.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/codex_catalog/model_catalog.hpp"
#include "adapters/targets/profile_targets.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/record/reader.hpp"
#include "core/record/writer.hpp"
#include "infrastructure/codex_catalog/catalog_read.hpp"
#include "infrastructure/environment/agent_environment.hpp"
#include "infrastructure/versions/version_probe.hpp"

namespace velquor::oracle {
namespace {

struct OraclePlan {
  AgentId agent{};
  std::vector<adapters::AppliedFile> files;
};

constexpr auto describe(record::Tag<OraclePlan>) {
  return record::describe_record<OraclePlan>("OraclePlan", record::field("agent", &OraclePlan::agent),
                                             record::field("files", &OraclePlan::files));
}

struct Failure {
  std::string message;
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::optional<std::string>& text) {
  namespace fs = std::filesystem;
  if (!text) {
    fs::remove(path);
    std::cout << "removed " << path << "\n";
    return;
  }
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << *text;
  if (!out.flush()) throw Failure{"cannot write " + path};
  std::cout << "wrote " << path << " (" << text->size() << " bytes)\n";
}

std::string fault() {
  const char* value = std::getenv("VELQUOR_ORACLE_FAULT");
  return value ? value : "";
}

// A TOML write cut short inside a string, as a torn write would leave it.
void plant_toml_fault(std::vector<adapters::AppliedFile>& plan) {
  for (auto& file : plan) {
    if (file.format == "toml" && file.after.text) *file.after.text += "\nmodel_provider_note = \"unterminated\n";
  }
}

void plant_catalog_fault(json::Value& catalog) {
  for (auto& entry : catalog.as_object().at("models").as_array()) entry.as_object().erase("display_name");
}

json::Value parse_json(const std::string& text, const std::string& what) {
  auto value = json::read(text);
  if (!value) throw Failure{what + " is not JSON"};
  return std::move(*value);
}

AgentId agent_named(const std::string& name) {
  auto agent = record::enum_from_text<AgentId>(name);
  if (!agent) throw Failure{"unknown agent " + name};
  return *agent;
}

void write_catalog(const std::string& from, const std::string& to, const std::string& model,
                   const std::string& whitelist) {
  auto bundled = read_file(from);
  if (!bundled) throw Failure{"cannot read " + from};
  auto generated = adapters::generate_codex_model_catalog(parse_json(*bundled, from), model, whitelist);
  if (!generated) throw Failure{"catalog generation: " + generated.error().code + " " + generated.error().message};
  std::string text = *generated;
  if (fault() == "catalog") {
    json::Value catalog = parse_json(text, "the generated catalog");
    plant_catalog_fault(catalog);
    text = record::to_pretty_json(catalog);
  }
  write_file(to, text);
}

int run_switch(const std::vector<std::string>& args) {
  if (args.size() < 3) throw Failure{"switch needs an agent, a plan file and targets"};
  const AgentId agent = agent_named(args[0]);
  const std::string plan_path = args[1];
  std::vector<std::string> targets;
  std::string model = "gpt-5";
  std::string key = "sk-velquor-oracle-key";
  std::uint64_t opencode_major = 0;
  std::string catalog_from, catalog_path, provider_id = "velq", whitelist;
  for (std::size_t i = 2; i < args.size(); ++i) {
    auto option = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Failure{args[i] + " needs a value"};
      return args[++i];
    };
    if (args[i] == "--model") model = option();
    else if (args[i] == "--key") key = option();
    else if (args[i] == "--opencode-major") opencode_major = std::stoull(option());
    else if (args[i] == "--catalog-from") catalog_from = option();
    else if (args[i] == "--catalog-path") catalog_path = option();
    else if (args[i] == "--provider-id") provider_id = option();
    else if (args[i] == "--whitelist") whitelist = option();
    else targets.push_back(args[i]);
  }

  std::vector<adapters::RawFile> files;
  for (const auto& path : targets) {
    auto text = read_file(path);
    files.push_back(adapters::RawFile{path, text, text ? "read:" + path : "absent"});
  }
  std::optional<adapters::CodexCatalogContext> catalog;
  if (!catalog_from.empty()) {
    write_catalog(catalog_from, catalog_path, model, whitelist);
    catalog = adapters::CodexCatalogContext{catalog_path, provider_id};
  }
  auto plan = adapters::plan_profile_targets(agent, files, key, model, opencode_major, catalog, json::Object{});
  if (!plan) throw Failure{"planning: " + plan.error().code + " " + plan.error().message};
  if (fault() == "toml") plant_toml_fault(*plan);
  for (const auto& file : *plan) write_file(file.after.path, file.after.text);
  write_file(plan_path, record::to_pretty_json(OraclePlan{agent, *plan}));
  return 0;
}

int run_revert(const std::vector<std::string>& args) {
  if (args.size() != 2) throw Failure{"revert needs an agent and a plan file"};
  const AgentId agent = agent_named(args[0]);
  auto stored = read_file(args[1]);
  if (!stored) throw Failure{"cannot read " + args[1]};
  auto plan = record::read_record<OraclePlan>(parse_json(*stored, args[1]), record::stored_rules);
  if (!plan) throw Failure{"plan file: " + plan.error()};
  if (plan->agent != agent) throw Failure{"the plan is for another agent"};
  std::vector<adapters::RawFile> current;
  for (const auto& file : plan->files) {
    auto text = read_file(file.after.path);
    current.push_back(adapters::RawFile{file.after.path, text, text ? "read:" + file.after.path : "absent"});
  }
  auto reverted = adapters::revert_applied_files(agent, current, plan->files, true);
  if (!reverted) throw Failure{"revert: " + reverted.error().code + " " + reverted.error().message};
  for (const auto& file : *reverted) write_file(file.path, file.text);
  return 0;
}

int run_versions(const std::vector<std::string>& args) {
  if (!args.empty()) throw Failure{"versions takes no arguments"};
  const AgentEnvironment env = capture_agent_environment();
  versions::VersionFlags flags{};
  for (const AgentId agent : {AgentId::codex, AgentId::claude_code, AgentId::opencode}) {
    auto status = versions::detect_agent_version(flags, env, agent);
    if (!status) throw Failure{"version probe: " + status.error().code + " " + status.error().message};
    std::cout << record::to_compact_json(*status) << "\n";
  }
  return 0;
}

int run_catalog(const std::vector<std::string>& args) {
  if (args.size() != 1) throw Failure{"catalog needs the file to write"};
  auto catalog = codex_catalog::load_codex_catalog(capture_agent_environment());
  if (!catalog) throw Failure{"catalog read: " + catalog.error().code + " " + catalog.error().message};
  write_file(args[0], json::to_pretty(*catalog));
  return 0;
}

}  // namespace
}  // namespace velquor::oracle

int main(int argc, char** argv) {
  using namespace velquor::oracle;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "switch") return run_switch({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "revert") return run_revert({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "versions") return run_versions({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "catalog") return run_catalog({args.begin() + 1, args.end()});
    std::cerr << "usage: velquor_oracle_tool switch|revert <agent> <plan.json> ... | versions | catalog <file>\n";
    return 2;
  } catch (const Failure& failure) {
    std::cerr << "velquor_oracle_tool: " << failure.message << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "velquor_oracle_tool: " << error.what() << "\n";
    return 1;
  }
}
