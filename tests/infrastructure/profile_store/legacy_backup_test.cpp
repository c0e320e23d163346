// Legacy encrypted backups: each kind of file a user may have gives its outcome, the master key
// is looked up only once the file's format is right, and the legacy file is never touched.

#include "infrastructure/profile_store/legacy_backup.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "infrastructure/profile_store/legacy_file.hpp"
#include "infrastructure/profile_store/legacy_master_key.hpp"
#include "infrastructure/profile_store/store_fixture.hpp"
#include "infrastructure/profile_store/stored_text.hpp"

namespace velquor::profile_store {
namespace {

using testing::legacy_file;
using testing::legacy_master;
using testing::StoreFixture;
using velquor::testing::read_file;
using velquor::testing::write_file;

// A record as an earlier version kept it: fewer members than today's twelve.
constexpr std::string_view legacy_record =
    R"({"generation": 7, "key": "sk-legacy-0123456789", "model": "gpt-6-astra", "site_note": "work"})";

// Each legacy failure carries the code BACKUP_INVALID and the retryable flag; only the message
// text tells format, key, tag and data failures apart, so the cases compare whole AppError values.
const AppError bad_format = make_app_error("BACKUP_INVALID", "旧版备份格式无效，原件已保留。", true);
const AppError bad_key = make_app_error("BACKUP_INVALID", "旧版备份主密钥无效。", true);
const AppError bad_tag = make_app_error("BACKUP_INVALID", "旧版备份校验失败，原件已保留。", true);
const AppError bad_data = make_app_error("BACKUP_INVALID", "旧版备份数据无效，原件已保留。", true);
const AppError key_unavailable = make_app_error(
    "BACKUP_KEY_UNAVAILABLE", "旧备份尚未迁移。请在系统窗口中授权读取一次；原文件和备份均已保留。", true);

// Hands out a fixed key (or error) and counts how often it was asked.
class CountingKeys : public LegacyKeySource {
 public:
  // The default key is the legacy master that legacy_file seals with, so a default-built source
  // makes every well-formed file decrypt.
  explicit CountingKeys(std::string key = std::string(legacy_master)) : key_(std::move(key)) {}
  Result<SecretBuffer> master_key() override {
    // The call is counted before the error check, so a lookup that fails still counts as asked.
    ++asked;
    if (error) return fail(*error);
    return SecretBuffer(key_);
  }
  int asked = 0;
  std::optional<AppError> error;

 private:
  std::string key_;
};

// Flips the lowest bit of one byte; at must be below bytes.size(), since operator[] does no bounds
// check.
std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

struct LegacyCase {
  const char* name;
  // A function rather than bytes, so each case builds its file only when its turn comes and can be
  // derived from good.
  std::function<std::string()> file;  // the bytes of codex.enc
  std::string key;
  std::optional<AppError> outcome;    // none: migrated
  // Whether migration may consult the key source: false for files rejected by their shape before
  // any decryption.
  bool key_asked;
};

TEST(LegacyBackup, EachFileGivesItsOutcomeAndStaysAsItWas) {
  const std::string good = legacy_file(legacy_record, "codex");
  const std::string master(legacy_master);
  // The layout is a 4-byte magic, a 12-byte nonce, then ciphertext and a 16-byte GCM tag. Byte 5
  // lies in the nonce, byte 20 in the ciphertext and the last byte in the tag. A file sealed for
  // "opencode" fails as a tag error because the store name is in the associated data. Thirty-two
  // bytes hold no ciphertext at all, while "7" makes 4 + 12 + 1 + 16 = 33.
  const std::vector<LegacyCase> cases = {
      {"the right magic and tag", [&] { return good; }, master, std::nullopt, true},
      {"a wrong tag", [&] { return flipped(good, good.size() - 1); }, master, bad_tag, true},
      {"a changed nonce", [&] { return flipped(good, 5); }, master, bad_tag, true},
      {"a changed ciphertext", [&] { return flipped(good, 20); }, master, bad_tag, true},
      {"another master key", [&] { return good; }, flipped(master, 0), bad_tag, true},
      {"32 bytes", [&] { return good.substr(0, 32); }, master, bad_format, false},
      {"an empty file", [] { return std::string(); }, master, bad_format, false},
      {"a wrong magic", [&] { return "NR02" + good.substr(4); }, master, bad_format, false},
      {"another agent's file", [] { return legacy_file(legacy_record, "opencode"); }, master, bad_tag, true},
      // 33 bytes pass the format test; one byte of plain text is no record.
      {"33 bytes", [] { return legacy_file("7", "codex"); }, master, bad_data, true},
      {"a text that is no record", [] { return legacy_file(R"({"generation": "seven"})", "codex"); }, master,
       bad_data, true},
      {"a key of 31 bytes", [&] { return good; }, master.substr(0, 31), bad_key, true},
      {"a key of 33 bytes", [&] { return good; }, master + "!", bad_key, true},
  };
  for (const LegacyCase& each : cases) {
    SCOPED_TRACE(each.name);
    // A fresh fixture per case keeps one case's record or legacy file from changing the next
    // case's outcome.
    StoreFixture fixture;
    std::filesystem::create_directories(fixture.store.folder);
    const std::string bytes = each.file();
    const auto legacy = legacy_backup_path(fixture.store, AgentId::codex);
    write_file(legacy, bytes);
    // The modification time is kept so that a rewrite with identical bytes would still be caught.
    const auto written_at = std::filesystem::last_write_time(legacy);
    CountingKeys keys(each.key);

    const Status migrated = migrate_legacy_store(fixture.store, AgentId::codex, keys);
    EXPECT_EQ(keys.asked, each.key_asked ? 1 : 0);
    EXPECT_EQ(read_file(legacy), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(legacy), written_at);
    if (each.outcome) {
      ASSERT_FALSE(migrated);
      EXPECT_EQ(migrated.error(), *each.outcome);
      EXPECT_FALSE(std::filesystem::exists(fixture.record_path()));
      // A failed migration leaves the legacy file standing with no record, so the store still
      // reports an unmigrated backup.
      EXPECT_TRUE(*backup_state(fixture.store, AgentId::codex));
    } else {
      ASSERT_TRUE(migrated) << migrated.error().message;
      // Once the record exists the legacy file counts as migrated, though it is still on disk.
      EXPECT_FALSE(*backup_state(fixture.store, AgentId::codex));
    }
  }
}

TEST(LegacyBackup, MigratedRecordIsProtectedWithEveryMemberAndItsGeneration) {
  StoreFixture fixture;
  std::filesystem::create_directories(fixture.store.folder);
  write_file(legacy_backup_path(fixture.store, AgentId::claude_code), legacy_file(legacy_record, "claude_code"));
  CountingKeys keys;
  ASSERT_TRUE(migrate_legacy_store(fixture.store, AgentId::claude_code, keys));

  const std::string on_disk = read_file(fixture.record_path(AgentId::claude_code));
  EXPECT_TRUE(RecordProtection::is_protected(on_disk));
  // The key must not appear in plain text in the protected file.
  EXPECT_EQ(on_disk.find("sk-legacy"), std::string::npos);
  auto loaded = load_stored(fixture.store, AgentId::claude_code);
  ASSERT_TRUE(loaded && *loaded);
  const Stored& record = **loaded;
  EXPECT_EQ(record.generation, 7u);
  EXPECT_EQ(record.key, "sk-legacy-0123456789");
  EXPECT_EQ(record.site_note, "work");
  EXPECT_FALSE(record.original);
  // Missing members take their defaults and the file holds all of them.
  const std::string text = *write_stored_text(record);
  for (const char* member : {"generation", "key", "model", "site_note", "original_note", "original", "applied",
                             "pending", "has_saved_draft", "advanced", "codex_catalog", "retired_desktop_targets"}) {
    EXPECT_NE(text.find(std::string("\"") + member + "\""), std::string::npos) << member;
  }

  // A second run finds the record file and reads nothing.
  ASSERT_TRUE(migrate_legacy_store(fixture.store, AgentId::claude_code, keys));
  // Still 1 from the first run: with a record file present, migration returns success without
  // consulting the key source.
  EXPECT_EQ(keys.asked, 1);
  EXPECT_EQ(read_file(fixture.record_path(AgentId::claude_code)), on_disk);
}

TEST(LegacyBackup, NothingToMigrateAndKeySourceErrors) {
  StoreFixture fixture;
  CountingKeys keys;
  // Neither file: success, nothing made.
  ASSERT_TRUE(migrate_legacy_store(fixture.store, AgentId::workbuddy, keys));
  EXPECT_FALSE(std::filesystem::exists(fixture.record_path(AgentId::workbuddy)));

  // A record file beside a legacy one: the legacy one plays no part.
  ASSERT_TRUE(save_stored(fixture.store, AgentId::workbuddy, Stored{}));
  // The bytes start with the magic but are otherwise malformed, so any attempt to parse them would
  // fail.
  write_file(legacy_backup_path(fixture.store, AgentId::workbuddy), "NR01 not even a real file");
  const std::string record = read_file(fixture.record_path(AgentId::workbuddy));
  ASSERT_TRUE(migrate_legacy_store(fixture.store, AgentId::workbuddy, keys));
  EXPECT_EQ(keys.asked, 0);
  EXPECT_EQ(read_file(fixture.record_path(AgentId::workbuddy)), record);

  // The key source's error is the result.
  write_file(legacy_backup_path(fixture.store, AgentId::codex), legacy_file(legacy_record, "codex"));
  keys.error = key_unavailable;
  EXPECT_EQ(migrate_legacy_store(fixture.store, AgentId::codex, keys).error(), key_unavailable);

  // A folder in the legacy file's place is not read as one.
  std::filesystem::create_directories(legacy_backup_path(fixture.store, AgentId::opencode));
  // keys.error is still set, yet the result is BACKUP_INVALID rather than key_unavailable, so the
  // file-type check comes before the key is requested.
  EXPECT_EQ(migrate_legacy_store(fixture.store, AgentId::opencode, keys).error().code, "BACKUP_INVALID");
}

TEST(LegacyMasterKey, OnlyAnEntryOfExactly32BytesIsAKey) {
  const std::string master(legacy_master);
  // A 31-byte, 33-byte and empty entry are each refused; the wrong-length cases differ by one byte
  // either side of 32.
  for (const std::string& secret : {master.substr(0, 31), master + "!", std::string()}) {
    vault::MemoryVault vault;
    ASSERT_TRUE(vault.write(legacy_key_user, "legacy", secret));
    EXPECT_EQ(legacy_master_key(vault).error(), key_unavailable) << secret.size();
  }
  vault::MemoryVault vault;
  // A missing entry yields the same error as a wrong-length one, so callers cannot tell the two
  // apart.
  EXPECT_EQ(legacy_master_key(vault).error(), key_unavailable);  // no entry
  ASSERT_TRUE(vault.write(legacy_key_user, "legacy", master));
  auto key = legacy_master_key(vault);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->view(), master);

  // An unreachable vault is reported with its own VAULT_UNAVAILABLE error, not as a missing key.
  vault.set_available(false);
  EXPECT_EQ(legacy_master_key(vault).error(),
            make_app_error("VAULT_UNAVAILABLE", "无法访问旧版备份的系统凭据库。", true));
}

TEST(LegacyMasterKey, KeySourceOverTheVaultMigratesAFile) {
  StoreFixture fixture;
  std::filesystem::create_directories(fixture.store.folder);
  write_file(legacy_backup_path(fixture.store, AgentId::codex), legacy_file(legacy_record, "codex"));
  auto legacy_vault = std::make_shared<vault::MemoryVault>();
  // The source shares the vault pointer, so entries written after it is built are still seen.
  const auto keys = vault_legacy_key_source(legacy_vault);
  // A key of the wrong length in the store is the lookup's error, not the format's.
  ASSERT_TRUE(legacy_vault->write(legacy_key_user, "legacy", std::string(legacy_master) + "x"));
  EXPECT_EQ(migrate_legacy_store(fixture.store, AgentId::codex, *keys).error(), key_unavailable);
  // The first attempt left no record, so this run migrates again, and the source reads the vault
  // anew instead of keeping the failed answer.
  ASSERT_TRUE(legacy_vault->write(legacy_key_user, "legacy", legacy_master));
  EXPECT_TRUE(migrate_legacy_store(fixture.store, AgentId::codex, *keys));
}

}  // namespace
}  // namespace velquor::profile_store
