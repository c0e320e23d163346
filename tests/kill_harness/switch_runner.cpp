// Runs one profile operation against a machine laid out under a folder, in a process of its own,
// so a test can kill it at a named step of the switch or of its recovery and look at what is left.
//
//   switch_runner <root> <agent> <action>
//     root    holds home/ (the agents' files), bin/ (stand-in executables), profiles/ (the store)
//             and, optionally, catalog.json (the model catalog Codex ships)
//     agent   an AgentId text
//     action  save (the site key, not activated) | site | original | load (the card: recovery)
//
// Prints the outcome ("ok" or the error code) and exits 0; a killed run never prints.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "application/profiles/local_profile_service.hpp"
#include "application/profiles/site_connection.hpp"
#include "core/json/reader.hpp"
#include "core/record/enumeration.hpp"
#include "platform/vault/memory_vault.hpp"

namespace {

using namespace velquor;

// Every run seals and opens the store with the same key.
constexpr std::string_view fixed_store_key = "0123456789abcdef0123456789abcdef";

profiles::ProfileContext machine_context(const std::filesystem::path& root, AgentId agent) {
  profiles::ProfileContext context;
  context.environment.home = (root / "home").string();
  context.environment.path = {(root / "bin").string()};
  // WorkBuddy and Claude Desktop are found installed as macOS bundles only.
  context.environment.os = agent == AgentId::workbuddy || agent == AgentId::claude_desktop ? "macos" : "linux";
  context.environment.arch = "x86_64";
  auto vault = std::make_shared<vault::MemoryVault>();
  (void)vault->write("kill-store-key", "kill harness", fixed_store_key);
  context.store.folder = root / "profiles";
  context.store.protection = profile_store::RecordProtection::with_vault_key(vault, "kill-store-key");
  context.opencode_major = 1;
  std::ifstream catalog(root / "catalog.json");
  if (catalog) {
    std::stringstream text;
    text << catalog.rdbuf();
    if (auto value = json::read(text.str())) context.bundled_codex_catalog = std::move(*value);
  }
  return context;
}

std::string outcome(const Status& status) { return status ? "ok" : status.error().code; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: switch_runner <root> <agent> <action>\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const auto agent = record::enum_from_text<AgentId>(argv[2]);
  const std::string action = argv[3];
  if (!agent) return 2;
  profiles::LocalProfileService service(machine_context(root, *agent));

  auto card = [&]() -> Result<contract::ProfileCard> {
    for (auto& found : service.list_profile_cards()) {
      if (found.agent_id != *agent) continue;
      if (found.error) return fail(*found.error);
      return found;
    }
    return fail("NO_CARD", "no card", false);
  };

  Status result;
  if (action == "load") {
    result = card().map([](auto&&) {});
  } else if (action == "save") {
    auto current = card();
    result = current ? service.save_profile(*agent, current->revision, std::string("sk-velquor-kill-0123456789"),
                                            std::string(profiles::default_agent_model(*agent)), false, {})
                           .map([](auto&&) {})
                     : Status(tl::unexpected(current.error()));
  } else if (action == "site" || action == "original") {
    auto current = card();
    result = current ? service.switch_profile(*agent, current->revision,
                                              action == "site" ? ProfileKind::site : ProfileKind::original)
                           .map([](auto&&) {})
                     : Status(tl::unexpected(current.error()));
  } else {
    return 2;
  }
  std::cout << outcome(result) << std::endl;
  return 0;
}
