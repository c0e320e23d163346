// The site account's four use cases over a real index file, the in-memory vault and a scripted
// usage source: states, generations, caches and the clean-up queue as the user meets them.

#include <gtest/gtest.h>

#include <deque>

#include "infrastructure/site/site_account.hpp"
#include "infrastructure/site/site_errors.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"
#include "platform/vault/memory_vault.hpp"

namespace velquor::site {
namespace {

// Drives the site account's four use cases (status, save, balance refresh and removal) through
// open_site_account over a real index file, the in-memory vault and a scripted usage source.
// ScriptedApi hands out answers queued in a shared ScriptedUsage front to back and records each
// key it is asked about, so tests can check which key was sent and whether a request was made at
// all. The fixture builds its store from the same database, vault and script each time open()
// runs, so reassigning store acts as a restart that keeps the file and the vault but drops what
// was held in memory. Each use case takes the expected generation, which must match the stored
// one.
const std::string origin = "https://api.velquor.test";

// Builds a successful usage reply whose available balance is the only field the tests vary.
contract::UsageSnapshot snapshot(const std::string& available) {
  contract::UsageSnapshot out;
  out.total_available = available;
  out.total_used = "1";
  out.total_granted = "2";
  out.fetched_at = "2026-01-01T00:00:00.000Z";
  return out;
}

// Both errors come from the same status mapping the usage client uses for 401 and 403.
AppError key_invalid() { return *usage_status_error(401); }
AppError permission_denied() { return *usage_status_error(403); }

// Answers from a script and remembers the keys it was asked about.
struct ScriptedUsage {
  // Consumed front first, one answer per request.
  std::deque<Result<contract::UsageSnapshot>> answers;
  // Filled even when no answer is queued, so its size counts the requests made.
  std::vector<std::string> keys;
};

class ScriptedApi : public UsageApi {
 public:
  explicit ScriptedApi(std::shared_ptr<ScriptedUsage> script) : script_(std::move(script)) {}
  Result<contract::UsageSnapshot> fetch_usage(const SecretBuffer& key) override {
    script_->keys.emplace_back(key.view());
    // An empty script stands for a service that cannot be reached.
    if (script_->answers.empty()) return fail(network_unavailable());
    auto answer = std::move(script_->answers.front());
    script_->answers.pop_front();
    return answer;
  }

 private:
  std::shared_ptr<ScriptedUsage> script_;
};

class SiteAccountTest : public ::testing::Test {
 protected:
  // Each call hands the account a factory that makes a fresh ScriptedApi over the same script, and
  // passes the vault the fixture holds at that moment.
  std::unique_ptr<SiteStore> open() {
    auto store = open_site_account(
        database, SiteAccountParts{origin,
                                   [this]() -> Result<std::unique_ptr<UsageApi>> {
                                     return std::unique_ptr<UsageApi>(std::make_unique<ScriptedApi>(script));
                                   },
                                   vault});
    EXPECT_TRUE(store) << store.error();
    return std::move(*store);
  }

  velquor::testing::ScratchFolder scratch;
  std::filesystem::path database = scratch / "metadata.sqlite3";
  std::shared_ptr<vault::MemoryVault> vault = std::make_shared<vault::MemoryVault>();
  std::shared_ptr<ScriptedUsage> script = std::make_shared<ScriptedUsage>();
  // Initialised last because it is declared after database, vault and script, which open() reads.
  std::unique_ptr<SiteStore> store = open();
};

TEST_F(SiteAccountTest, AFreshDatabaseShowsNoKey) {
  auto status = store->site_status();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->configured);
  EXPECT_EQ(status->site_id, "velquor");
  EXPECT_EQ(status->api_origin, origin);
  // The usage endpoint is the origin with the usage path appended.
  EXPECT_EQ(status->usage_endpoint, origin + "/api/usage/token/");
  EXPECT_EQ(status->credential_generation, 0u);
  EXPECT_EQ(status->credential_state, CredentialState::missing);
  EXPECT_FALSE(status->masked_key);
  EXPECT_FALSE(status->usage);
  EXPECT_FALSE(status->error);
}

TEST_F(SiteAccountTest, AVerifiedSaveReplacesTheEntryAndARestartForgetsTheBalance) {
  script->answers.push_back(snapshot("100"));
  // Expected generation 0; the last argument false means the key is kept only if the service
  // accepts it.
  auto first = store->save_site_key(SecretBuffer("sk-first-key-0001"), 0, false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->credential_state, CredentialState::verified);
  EXPECT_EQ(first->credential_generation, 1u);
  // The mask keeps the first six and last four characters: sk-first-key-0001 becomes sk-fir, six
  // dots, then 0001.
  EXPECT_EQ(first->masked_key, "sk-fir••••••0001");
  EXPECT_EQ(first->usage->total_available, "100");
  EXPECT_FALSE(first->error);
  EXPECT_EQ(vault->entry_count(), 1u);

  script->answers.push_back(snapshot("7"));
  auto second = store->save_site_key(SecretBuffer("sk-second-key-02"), 1, false);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->credential_generation, 2u);
  EXPECT_EQ(second->usage->total_available, "7");
  EXPECT_EQ(vault->entry_count(), 1u);  // the first key's entry was deleted
  EXPECT_EQ(script->keys, (std::vector<std::string>{"sk-first-key-0001", "sk-second-key-02"}));

  // Reopening keeps the row and the vault entry but not the balance, which was held only in
  // memory.
  store = open();
  auto restarted = store->site_status();
  EXPECT_EQ(restarted->credential_state, CredentialState::verified);
  // Same mask rule: sk-second-key-02 keeps sk-sec and y-02.
  EXPECT_EQ(restarted->masked_key, "sk-sec••••••y-02");
  EXPECT_FALSE(restarted->usage);
  EXPECT_FALSE(restarted->error);
  script->answers.push_back(snapshot("6"));
  auto refreshed = store->refresh_site_balance(2);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->usage->total_available, "6");
  EXPECT_EQ(script->keys.back(), "sk-second-key-02");  // read back from the vault
}

TEST_F(SiteAccountTest, AnUnreachableServiceSavesUnverifiedOnlyWhenAsked) {
  // No answer is queued, so the request fails; with unverified saves not allowed, nothing is
  // stored and the generation stays 0.
  auto refused = store->save_site_key(SecretBuffer("sk-offline-key"), 0, false);
  EXPECT_EQ(refused.error(), network_unavailable());
  EXPECT_EQ(store->site_status()->credential_generation, 0u);
  EXPECT_EQ(vault->entry_count(), 0u);

  script->answers.push_back(fail(network_timeout()));
  // The same kind of failure with unverified saves allowed stores the key as saved_unverified and
  // reports the failure as the status error.
  auto saved = store->save_site_key(SecretBuffer("sk-offline-key"), 0, true);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->credential_state, CredentialState::saved_unverified);
  EXPECT_FALSE(saved->usage);
  EXPECT_EQ(saved->error, network_timeout());
  EXPECT_EQ(vault->entry_count(), 1u);
}

TEST_F(SiteAccountTest, ARefusedOrMalformedKeyIsNeverSaved) {
  script->answers.push_back(fail(key_invalid()));
  // A 401 is refused even with unverified saves allowed.
  EXPECT_EQ(store->save_site_key(SecretBuffer("sk-revoked"), 0, true).error(), key_invalid());
  // A space breaks the key rule, which is checked before any request.
  EXPECT_EQ(store->save_site_key(SecretBuffer("sk with space"), 0, true).error(), key_rule_broken());
  EXPECT_EQ(store->site_status()->credential_generation, 0u);
  EXPECT_EQ(vault->entry_count(), 0u);
  EXPECT_EQ(script->keys.size(), 1u);  // the malformed key never reached the service
}

TEST_F(SiteAccountTest, AKeyTooLongForTheCredentialStoreIsRefusedBeforeAnyRequest) {
  // 1281 bytes is refused before the service is asked, while 1280 below is accepted; the refusal
  // is reported as vault_unavailable.
  const std::string long_key(1281, 'k');
  EXPECT_EQ(store->save_site_key(SecretBuffer(long_key), 0, true).error(), vault_unavailable());
  EXPECT_TRUE(script->keys.empty());
  script->answers.push_back(snapshot("1"));
  EXPECT_TRUE(store->save_site_key(SecretBuffer(std::string(1280, 'k')), 0, false));
}

TEST_F(SiteAccountTest, AStaleGenerationChangesNothing) {
  script->answers.push_back(snapshot("1"));
  ASSERT_TRUE(store->save_site_key(SecretBuffer("sk-current"), 0, false));
  // The save above moved the generation to 1, so every use case given 0 fails with a conflict and
  // asks nothing of the service.
  EXPECT_EQ(store->save_site_key(SecretBuffer("sk-other"), 0, false).error(), generation_conflict());
  EXPECT_EQ(store->refresh_site_balance(0).error(), generation_conflict());
  EXPECT_EQ(store->remove_site_key(0).error(), generation_conflict());
  EXPECT_EQ(store->site_status()->credential_generation, 1u);
  EXPECT_EQ(script->keys.size(), 1u);
}

TEST_F(SiteAccountTest, RefreshRecordsFailuresInTheStatus) {
  // Refresh with no saved key fails outright; failures of a refresh with a key are instead
  // returned inside the status.
  EXPECT_EQ(store->refresh_site_balance(0).error(), key_missing());
  script->answers.push_back(snapshot("50"));
  ASSERT_TRUE(store->save_site_key(SecretBuffer("sk-refresh-key"), 0, false));

  script->answers.push_back(fail(permission_denied()));
  auto denied = store->refresh_site_balance(1);
  ASSERT_TRUE(denied);
  // A 403 keeps the key verified.
  EXPECT_EQ(denied->credential_state, CredentialState::verified);
  EXPECT_EQ(denied->error, permission_denied());
  EXPECT_EQ(denied->usage->total_available, "50");  // the earlier balance of this generation stays

  script->answers.push_back(fail(key_invalid()));
  auto invalid = store->refresh_site_balance(1);
  // A 401 marks the key invalid without a new generation.
  EXPECT_EQ(invalid->credential_state, CredentialState::invalid);
  EXPECT_EQ(invalid->credential_generation, 1u);

  script->answers.push_back(snapshot("49"));
  auto healed = store->refresh_site_balance(1);
  // A later success turns invalid back into verified and clears the error.
  EXPECT_EQ(healed->credential_state, CredentialState::verified);
  EXPECT_FALSE(healed->error);
  EXPECT_EQ(healed->usage->total_available, "49");
}

TEST_F(SiteAccountTest, AnEntryDeletedOutsideShowsTheVaultAsUnavailable) {
  script->answers.push_back(snapshot("1"));
  ASSERT_TRUE(store->save_site_key(SecretBuffer("sk-deleted-outside"), 0, false));
  // Replacing the vault pointer affects only accounts opened afterwards, so the reopened store
  // reads from an empty vault.
  vault = std::make_shared<vault::MemoryVault>();  // a fresh store: the entry is gone
  store = open();
  auto status = store->refresh_site_balance(1);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->credential_state, CredentialState::vault_unavailable);
  // The missing entry shows as vault_unavailable with its own error, and no request is made.
  EXPECT_EQ(status->error, vault_key_missing());
  EXPECT_EQ(script->keys.size(), 1u);
}

TEST_F(SiteAccountTest, RemovalWhileTheStoreRefusesDeletionsLeavesACleanupPending) {
  script->answers.push_back(snapshot("1"));
  ASSERT_TRUE(store->save_site_key(SecretBuffer("sk-to-remove"), 0, false));
  // Deletions now fail, so the old entry's name stays queued.
  vault->set_removable(false);
  auto removed = store->remove_site_key(1);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->credential_state, CredentialState::missing);
  // Removal still clears the row and moves the generation from 1 to 2; the refused deletion shows
  // only as vault_cleanup_pending.
  EXPECT_EQ(removed->credential_generation, 2u);
  EXPECT_FALSE(removed->masked_key);
  EXPECT_EQ(removed->error, vault_cleanup_pending());
  store = open();
  EXPECT_EQ(store->site_status()->error, vault_cleanup_pending());  // also after a restart

  vault->set_removable(true);
  auto again = store->remove_site_key(2);  // removing with nothing saved still counts
  ASSERT_TRUE(again);
  // With deletions allowed, this call drains the queue, so the error clears and the vault ends
  // empty.
  EXPECT_EQ(again->credential_generation, 3u);
  EXPECT_FALSE(again->error);
  EXPECT_EQ(vault->entry_count(), 0u);
}

TEST_F(SiteAccountTest, AnUnusableVaultRefusesSavesAndShowsInTheStatus) {
  // The vault reports itself unusable, so the save is refused before the key is sent and the
  // status shows the vault state.
  vault->set_answers_available(false);
  EXPECT_EQ(store->save_site_key(SecretBuffer("sk-no-vault"), 0, true).error(), vault_unavailable());
  EXPECT_TRUE(script->keys.empty());
  auto status = store->site_status();
  EXPECT_EQ(status->credential_state, CredentialState::vault_unavailable);
  EXPECT_EQ(status->error, vault_unavailable());

  vault->set_answers_available(true);
  vault->set_available(false);  // reports itself usable, then fails the write
  script->answers.push_back(snapshot("1"));
  // Here the service answers, and the failing write refuses the save; the generation stays 0 and
  // nothing is stored.
  EXPECT_EQ(store->save_site_key(SecretBuffer("sk-no-vault"), 0, true).error(), vault_unavailable());
  vault->set_available(true);
  EXPECT_EQ(store->site_status()->credential_generation, 0u);
  EXPECT_EQ(vault->entry_count(), 0u);
}

}  // namespace
}  // namespace velquor::site
