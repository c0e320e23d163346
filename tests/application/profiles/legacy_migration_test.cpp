// Migration of a legacy backup through the use case: the card asks for it, saves wait for it,
// a stale revision reads nothing, and afterwards the agent works as any other; the legacy file
// stays where and as it was.

#include <gtest/gtest.h>

#include "infrastructure/profile_store/legacy_file.hpp"
#include "infrastructure/profile_store/legacy_master_key.hpp"
#include "profile_fixture.hpp"

namespace velquor::profiles {
namespace {

using testing::ProfileMachine;
using testing::read_whole_file;
using testing::write_whole_file;

constexpr std::string_view legacy_record =
    R"({"generation": 3, "key": "sk-legacy-claude-0123456789", "model": "claude-opus-5", "original_note": "mine"})";

contract::ProfileCard claude_card(LocalProfileService& service) {
  for (auto& card : service.list_profile_cards()) {
    if (card.agent_id == AgentId::claude_code) return card;
  }
  return {};
}

TEST(LegacyMigration, CardAsksForItAndTheAgentWorksAfterwards) {
  ProfileMachine machine;
  machine.install("claude");
  const auto settings = machine.home() / ".claude/settings.json";
  write_whole_file(settings, "{\n  \"env\": {\"DISABLE_TELEMETRY\": \"1\"}\n}\n");
  const std::string legacy_bytes = profile_store::testing::legacy_file(legacy_record, "claude_code");
  const auto legacy = machine.store_folder() / "claude_code.enc";
  write_whole_file(legacy, legacy_bytes);

  ProfileContext context = machine.context();
  auto legacy_vault = std::make_shared<vault::MemoryVault>();
  ASSERT_TRUE(legacy_vault->write(profile_store::legacy_key_user, "legacy", profile_store::testing::legacy_master));
  context.legacy_keys = profile_store::vault_legacy_key_source(legacy_vault);
  LocalProfileService service(std::move(context));

  const contract::ProfileCard waiting = claude_card(service);
  ASSERT_FALSE(waiting.error);
  EXPECT_TRUE(waiting.requires_migration);
  EXPECT_FALSE(waiting.has_key);
  const auto refused = service.save_profile(AgentId::claude_code, waiting.revision,
                                            std::string("sk-velquor-new-0123456789"), "claude-opus-5", false, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "BACKUP_MIGRATION_REQUIRED");

  // A revision that is not the card's reads nothing: the vault going away would not be noticed.
  legacy_vault->set_available(false);
  const auto stale = service.migrate_legacy_backup(AgentId::claude_code, std::string(64, '0'));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().code, "PROFILE_CONFLICT");
  const auto no_vault = service.migrate_legacy_backup(AgentId::claude_code, waiting.revision);
  ASSERT_FALSE(no_vault);
  EXPECT_EQ(no_vault.error().code, "VAULT_UNAVAILABLE");
  legacy_vault->set_available(true);

  const auto migrated = service.migrate_legacy_backup(AgentId::claude_code, waiting.revision);
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_FALSE(migrated->requires_migration);
  EXPECT_TRUE(migrated->has_key);
  ASSERT_TRUE(migrated->masked_key);
  EXPECT_EQ(migrated->masked_key->find("0123456789"), std::string::npos);
  EXPECT_EQ(migrated->original_note, "mine");
  EXPECT_EQ(migrated->model, "claude-opus-5");
  EXPECT_EQ(read_whole_file(legacy), legacy_bytes);

  // Once more: nothing to do, the same card.
  const auto again = service.migrate_legacy_backup(AgentId::claude_code, migrated->revision);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->revision, migrated->revision);

  // Saves and switches work again.
  auto saved = service.save_profile(AgentId::claude_code, migrated->revision, std::nullopt, "claude-opus-5", true, {});
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->active, contract::active_profile::site);
  EXPECT_NE(read_whole_file(settings).find("sk-legacy-claude-0123456789"), std::string::npos);
  EXPECT_EQ(read_whole_file(legacy), legacy_bytes);
}

}  // namespace
}  // namespace velquor::profiles
