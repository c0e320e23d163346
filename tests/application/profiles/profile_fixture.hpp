#pragma once
// A user's machine for the profile use cases: a home folder with the agents' files, a PATH
// folder with stand-in executables, a private store protected by a key in an in-memory vault.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "application/profiles/local_profile_service.hpp"
#include "application/profiles/profile_context.hpp"
#include "infrastructure/codex_sessions/codex_home_fixture.hpp"
#include "platform/files/temp_folder.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::profiles::testing {

using velquor::testing::read_whole_file;
using velquor::testing::write_whole_file;

inline std::string fixture_text(std::string_view name) {
  return read_whole_file(std::filesystem::path(VELQUOR_FIXTURES_DIR) / "profiles" / name);
}

class ProfileMachine {
 public:
  explicit ProfileMachine(std::string os = "linux") {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    environment_.home = home().string();
    environment_.path = {bin().string()};
    environment_.os = std::move(os);
    environment_.arch = "x86_64";
  }

  std::filesystem::path home() const { return temp_ / "home"; }
  std::filesystem::path bin() const { return temp_ / "bin"; }
  std::filesystem::path store_folder() const { return temp_ / "profiles"; }
  std::filesystem::path root() const { return temp_.path(); }

  // A stand-in executable on PATH, so the card counts the agent as installed.
  void install(std::string_view command) { write_whole_file(bin() / command, "#!/bin/sh\n"); }
  // A macOS application bundle under ~/Applications (WorkBuddy, Claude Desktop).
  void install_bundle(std::string_view bundle) {
    const std::string_view program = bundle.substr(0, bundle.find('.'));
    write_whole_file(home() / "Applications" / bundle / "Contents" / "MacOS" / program, "#!/bin/sh\n");
    write_whole_file(home() / "Applications" / bundle / "Contents" / "Info.plist",
             "<?xml version=\"1.0\"?><plist><dict><key>CFBundleShortVersionString</key><string>1.0.0</string></dict></plist>");
  }

  void set_variable(std::string name, std::string value) { environment_.vars[std::move(name)] = std::move(value); }

  ProfileContext context() const {
    ProfileContext context;
    context.environment = environment_;
    context.store.folder = store_folder();
    context.store.protection = profile_store::RecordProtection::with_vault_key(vault_, "test-store-key");
    return context;
  }

  LocalProfileService service() const { return LocalProfileService(context()); }

  std::shared_ptr<vault::MemoryVault> vault() const { return vault_; }

 private:
  velquor::testing::TempFolder temp_;
  AgentEnvironment environment_;
  std::shared_ptr<vault::MemoryVault> vault_ = std::make_shared<vault::MemoryVault>();
};

}  // namespace velquor::profiles::testing
