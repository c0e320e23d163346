// The site account against the real Secret Service (scripts/checks/keyring runs it with a
// throwaway gnome-keyring daemon; elsewhere it is skipped): a key saved, read back by a restarted
// account, removed, and a deletion the store refused once drained by the next clean-up.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>

#include "infrastructure/site/site_account.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/site/site_vault.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::site {
namespace {

// The real store, refusing the first deletion it is asked for.
class RefusesOneDeletion final : public vault::CredentialVault {
 public:
  explicit RefusesOneDeletion(std::shared_ptr<vault::CredentialVault> real) : real_(std::move(real)) {}
  bool is_available() override { return real_->is_available(); }
  Result<std::optional<SecretBuffer>> read(std::string_view name) override { return real_->read(name); }
  Status write(std::string_view name, std::string_view label, std::string_view secret) override {
    return real_->write(name, label, secret);
  }
  Status remove(std::string_view name) override {
    if (!refused_) {
      refused_ = true;
      return tl::unexpected(vault::vault_unavailable());
    }
    return real_->remove(name);
  }

 private:
  std::shared_ptr<vault::CredentialVault> real_;
  bool refused_ = false;
};

// Remembers the key each balance query was made with.
class EchoUsage final : public UsageApi {
 public:
  explicit EchoUsage(std::vector<std::string>& keys) : keys_(keys) {}
  Result<contract::UsageSnapshot> fetch_usage(const SecretBuffer& key) override {
    keys_.emplace_back(key.view());
    contract::UsageSnapshot snapshot;
    snapshot.total_available = "1";
    snapshot.total_used = "0";
    snapshot.total_granted = "1";
    return snapshot;
  }

 private:
  std::vector<std::string>& keys_;
};

// Column 0 of every row, read behind the store's back.
std::vector<std::string> column(const std::filesystem::path& database, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(database.string().c_str(), &db);
  std::vector<std::string> out;
  sqlite3_exec(
      db, sql,
      [](void* target, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(target)->emplace_back(values[0] ? values[0] : "");
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out;
}

TEST(SystemVault, SiteKeySurvivesARestartAndLeavesNoEntryBehind) {
  if (std::getenv("VELQUOR_KEYRING_TEST") == nullptr) {
    GTEST_SKIP() << "needs a Secret Service; scripts/checks/keyring runs it against a fresh gnome-keyring daemon";
  }
  velquor::testing::ScratchFolder scratch;
  const auto database = scratch / "metadata.sqlite3";
  std::vector<std::string> keys;
  auto open = [&](std::shared_ptr<vault::CredentialVault> store) {
    auto account = open_site_account(
        database, SiteAccountParts{"https://api.velquor.test",
                                   [&]() -> Result<std::unique_ptr<UsageApi>> {
                                     return std::unique_ptr<UsageApi>(std::make_unique<EchoUsage>(keys));
                                   },
                                   std::move(store)});
    EXPECT_TRUE(account) << account.error();
    return std::move(*account);
  };
  auto system_store = open_site_credential_store();
  ASSERT_TRUE(system_store->is_available());

  auto account = open(std::make_shared<RefusesOneDeletion>(system_store));
  ASSERT_TRUE(account->save_site_key(SecretBuffer("sk-keyring-first-0001"), 0, false));
  // The first key's entry: its deletion is refused once, so it stays queued.
  auto second = account->save_site_key(SecretBuffer("sk-keyring-second-002"), 1, false);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->error, vault_cleanup_pending());

  // A restarted application reads the key from the keyring itself.
  account = open(open_site_credential_store());
  auto restarted = account->site_status();
  EXPECT_EQ(restarted->error, vault_cleanup_pending());
  EXPECT_EQ(restarted->masked_key, "sk-key••••••-002");
  auto refreshed = account->refresh_site_balance(2);
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ(keys.back(), "sk-keyring-second-002");

  const auto current = column(database, "SELECT key_ref FROM site_credential_state");
  const auto queued = column(database, "SELECT key_ref FROM site_credential_cleanup");
  ASSERT_EQ(current.size(), 1u);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(system_store->read(queued[0])->has_value());  // the refused deletion left the entry in place
  auto removed = account->remove_site_key(2);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(removed->error) << "both entries deleted, the queue drained";
  EXPECT_EQ(removed->credential_state, CredentialState::missing);

  EXPECT_FALSE(system_store->read(current[0])->has_value());
  EXPECT_FALSE(system_store->read(queued[0])->has_value());
  EXPECT_TRUE(column(database, "SELECT key_ref FROM site_credential_cleanup").empty());
}

}  // namespace
}  // namespace velquor::site
