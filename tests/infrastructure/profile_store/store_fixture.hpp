#pragma once
// A private store in a fresh temporary folder, protected with a key kept in an in-memory vault.

#include <memory>

#include "infrastructure/profile_store/private_store.hpp"
#include "platform/files/temp_folder.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::profile_store::testing {

struct StoreFixture {
  velquor::testing::TempFolder temp;
  std::shared_ptr<vault::MemoryVault> vault = std::make_shared<vault::MemoryVault>();
  PrivateStore store{temp / "profiles", RecordProtection::with_vault_key(vault, "test-store-key")};

  std::filesystem::path record_path(AgentId agent = AgentId::codex) const { return current_backup_path(store, agent); }
};

}  // namespace velquor::profile_store::testing
