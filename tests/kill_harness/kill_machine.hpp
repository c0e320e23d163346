#pragma once
// The machine the switch runner works on, laid out under one folder: home/ (the agents' files),
// bin/ (stand-in executables), profiles/ (the store) and, optionally, catalog.json (the model
// catalog Codex ships). The runner and the tests that look at what a killed run left share it.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "application/profiles/profile_context.hpp"
#include "core/json/reader.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::kill_harness {

// Every run seals and opens the store with the same key.
inline constexpr std::string_view store_key = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view store_key_entry = "kill-store-key";

inline profile_store::PrivateStore machine_store(const std::filesystem::path& root) {
  auto vault = std::make_shared<vault::MemoryVault>();
  (void)vault->write(store_key_entry, "kill harness", store_key);
  profile_store::PrivateStore store;
  store.folder = root / "profiles";
  store.protection = profile_store::RecordProtection::with_vault_key(vault, std::string(store_key_entry));
  return store;
}

inline profiles::ProfileContext machine_context(const std::filesystem::path& root, AgentId agent) {
  profiles::ProfileContext context;
  context.environment.home = (root / "home").string();
  context.environment.path = {(root / "bin").string()};
  // WorkBuddy and Claude Desktop are found installed as macOS bundles only.
  context.environment.os = agent == AgentId::workbuddy || agent == AgentId::claude_desktop ? "macos" : "linux";
  context.environment.arch = "x86_64";
  context.store = machine_store(root);
  context.opencode_major = 1;
  std::ifstream catalog(root / "catalog.json");
  if (catalog) {
    std::stringstream text;
    text << catalog.rdbuf();
    if (auto value = json::read(text.str())) context.bundled_codex_catalog = std::move(*value);
  }
  return context;
}

}  // namespace velquor::kill_harness
