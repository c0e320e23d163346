#pragma once
// The real profile service for command-layer tests: records sealed with a key in an in-memory
// vault, the environment a fixed Linux snapshot of a fixture home.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/profiles/local_profile_service.hpp"
#include "desktop/app/setup.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::desktop::testing {

inline void use_local_profile_service(Services& services, std::shared_ptr<vault::MemoryVault> vault,
                                      std::filesystem::path home, std::vector<std::string> path = {}) {
  services.capture_agent_environment = [home = std::move(home), path = std::move(path)] {
    AgentEnvironment environment;
    environment.home = home.string();
    environment.path = path;
    environment.os = "linux";
    environment.arch = "x86_64";
    return environment;
  };
  services.new_profile_service = [vault = std::move(vault)](AgentEnvironment environment,
                                                            std::filesystem::path folder) {
    profiles::ProfileContext context;
    context.environment = std::move(environment);
    context.store.folder = std::move(folder);
    context.store.protection = profile_store::RecordProtection::with_vault_key(vault, "test-store-key");
    return std::unique_ptr<profiles::ProfileService>(new profiles::LocalProfileService(std::move(context)));
  };
}

}  // namespace velquor::desktop::testing
