// Against the real Secret Service: the vault's entries and a record sealed under a key the vault
// keeps. scripts/checks/keyring runs it inside its own D-Bus session with a throwaway
// gnome-keyring daemon; elsewhere it is skipped, so the ordinary test run needs no keyring.

#include <gtest/gtest.h>

#include <cstdlib>

#include "infrastructure/profile_store/private_store.hpp"
#include "platform/files/temp_folder.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::profile_store {
namespace {

TEST(SystemVault, KeepsEntriesAndTheStoreKey) {
  if (std::getenv("VELQUOR_KEYRING_TEST") == nullptr) {
    GTEST_SKIP() << "needs a Secret Service; scripts/checks/keyring runs it against a fresh gnome-keyring daemon";
  }
  auto vault = vault::open_system_vault();
  const std::string entry = "velquor-test-entry";
  auto missing = vault->read(entry);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(*missing);
  const std::string binary("k\0e\xFFy", 5);
  ASSERT_TRUE(vault->write(entry, "Velquor test entry", binary));
  ASSERT_TRUE(vault->write(entry, "Velquor test entry", "replaced"));
  EXPECT_EQ((*vault->read(entry))->view(), "replaced");
  ASSERT_TRUE(vault->remove(entry));
  EXPECT_FALSE(*vault->read(entry));
  EXPECT_TRUE(vault->remove(entry));

  velquor::testing::TempFolder temp;
  const std::string key_entry = "velquor-test-store-key";
  PrivateStore store{temp / "profiles", RecordProtection::with_vault_key(vault, key_entry)};
  Stored record;
  record.generation = 9;
  record.key = "sk-from-the-keyring-test";
  ASSERT_TRUE(save_stored(store, AgentId::claude_code, record));
  auto key = vault->read(key_entry);
  ASSERT_TRUE(key && *key);
  EXPECT_EQ((*key)->size(), 32u);

  // A new protection object reads the key from the keyring itself, as a restarted application does.
  PrivateStore restarted{store.folder, RecordProtection::with_vault_key(vault::open_system_vault(), key_entry)};
  auto loaded = load_stored(restarted, AgentId::claude_code);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(**loaded, record);

  ASSERT_TRUE(vault->remove(key_entry));
  PrivateStore without_key{store.folder, RecordProtection::with_vault_key(vault, key_entry)};
  EXPECT_EQ(load_stored(without_key, AgentId::claude_code).error().code, "BACKUP_INVALID");
}

}  // namespace
}  // namespace velquor::profile_store
