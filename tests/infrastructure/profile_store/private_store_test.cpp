// The private store: the lock, protected saves and loads, legacy backups, the size limits, a writer
// killed half way, and the catalog copies.

#include "infrastructure/profile_store/private_store.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/sha256_hex.hpp"
#include "infrastructure/locks/lock_helper.hpp"
#include "infrastructure/profile_store/store_fixture.hpp"
#include "infrastructure/profile_store/stored_text.hpp"
#include "platform/crash_point.hpp"

namespace velquor::profile_store {
namespace {

using testing::StoreFixture;
#ifndef _WIN32
using velquor::testing::mode_of;
#endif
using velquor::testing::read_file;
using velquor::testing::temporary_files_in;
using velquor::testing::write_file;

const AppError busy = make_app_error("PROFILE_BUSY", "另一个窗口正在修改配置，请稍后重试。", true);
const AppError invalid_record = make_app_error("BACKUP_INVALID", "本地配置 JSON 格式无效，请检查文件；未覆盖备份。", true);
const AppError too_large = make_app_error("PROFILE_STORE", "配置备份过大，原件已保留。", true);
const AppError catalog_changed =
    make_app_error("CODEX_CATALOG_CHANGED", "Velquor 的模型定义文件已被修改，请先检查该文件。", true);

Stored sample(std::uint64_t generation) {
  Stored record;
  record.generation = generation;
  record.key = "sk-secret-value-123";
  record.model = "gpt-6-astra-mini";
  record.original = std::vector<RawFile>{RawFile{"/home/u/.codex/config.toml", "model = \"a\"\n", "h:1:/p"}};
  return record;
}

TEST(StoreLock, IsExclusiveBetweenHandlesAndProcessesAndNeverWaits) {
  StoreFixture f;
  {
    auto first = acquire_store_lock(f.store);
    ASSERT_TRUE(first) << first.error();
#ifndef _WIN32
    EXPECT_EQ(mode_of(f.store.folder), 0700u);
#endif
    EXPECT_EQ(acquire_store_lock(f.store).error(), busy);
  }
  velquor::testing::LockHelper child(velquor::testing::HelperAction::hold_store_until_killed, f.store.folder);
  ASSERT_TRUE(child.holds());
  EXPECT_EQ(acquire_store_lock(f.store).error(), busy);
  child.kill();
  EXPECT_TRUE(acquire_store_lock(f.store));
  EXPECT_TRUE(std::filesystem::exists(f.store.folder / "profiles.lock"));
}

TEST(StoreLock, AFolderThatCannotBeCreatedIsAStoreError) {
  StoreFixture f;
  write_file(f.temp / "file", "");
  PrivateStore blocked{f.temp / "file" / "profiles", f.store.protection};
  EXPECT_EQ(acquire_store_lock(blocked).error(), make_app_error("PROFILE_STORE", "无法创建应用配置目录。", true));
}

TEST(SaveAndLoad, RecordComesBackIdenticalAndIsProtectedOnDisk) {
  StoreFixture f;
  EXPECT_EQ(*load_stored(f.store, AgentId::codex), std::nullopt);
  const Stored record = sample(4);
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, record));
  const std::string bytes = read_file(f.record_path());
  EXPECT_TRUE(RecordProtection::is_protected(bytes));
  EXPECT_EQ(bytes.find("sk-secret-value-123"), std::string::npos);
  EXPECT_EQ(bytes.find("gpt-6-astra-mini"), std::string::npos);
#ifndef _WIN32
  EXPECT_EQ(mode_of(f.record_path()), 0600u);
#endif
  EXPECT_EQ(f.vault->entry_count(), 1u);

  auto loaded = load_stored(f.store, AgentId::codex);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(**loaded, record);

  // Another protection object over the same vault (a restarted application) opens it too, and
  // each save draws a new nonce.
  PrivateStore restarted{f.store.folder, RecordProtection::with_vault_key(f.vault, "test-store-key")};
  EXPECT_EQ(**load_stored(restarted, AgentId::codex), record);
  ASSERT_TRUE(save_stored(restarted, AgentId::codex, record));
  EXPECT_NE(read_file(f.record_path()), bytes);
  EXPECT_EQ(f.vault->entry_count(), 1u);
  EXPECT_EQ(*load_stored(f.store, AgentId::claude_code), std::nullopt);
}

TEST(SaveAndLoad, PlainRecordLoadsAndIsWrittenProtectedNextTime) {
  StoreFixture f;
  std::filesystem::create_directories(f.store.folder);
  write_file(f.record_path(), "{\"generation\": 2, \"key\": \"k\", \"later_member\": 1}\n");
  auto loaded = load_stored(f.store, AgentId::codex);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)->generation, 2u);
  EXPECT_EQ((*loaded)->key, "k");
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, **loaded));
  EXPECT_TRUE(RecordProtection::is_protected(read_file(f.record_path())));
  EXPECT_EQ(**load_stored(f.store, AgentId::codex), **loaded);
}

TEST(SaveAndLoad, UnreadableRecordsAreReportedAndLeftAlone) {
  StoreFixture f;
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, sample(1)));
  const std::string sealed = read_file(f.record_path());

  std::string flipped = sealed;
  flipped[flipped.size() / 2] ^= 0x01;
  std::string other_facility = sealed;
  other_facility[5] = 2;
  const AppError cannot_open =
      make_app_error("BACKUP_INVALID", "已保存配置无法解密（文件已损坏或密钥已丢失）；未覆盖备份。", true);
  const std::vector<std::tuple<const char*, std::string, AppError>> cases = {
      {"not JSON", "{\"key\": ", invalid_record},
      {"byte-order mark", "\xEF\xBB\xBF{}", invalid_record},
      {"a bit flipped", flipped, cannot_open},
      {"cut short", sealed.substr(0, 20), cannot_open},
      {"sealed by the data-protection API", other_facility, cannot_open},
  };
  for (const auto& [name, bytes, error] : cases) {
    write_file(f.record_path(), bytes);
    auto loaded = load_stored(f.store, AgentId::codex);
    ASSERT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.error(), error) << name;
    EXPECT_EQ(read_file(f.record_path()), bytes) << name;
  }

  std::filesystem::remove(f.record_path());
  std::filesystem::create_directory(f.record_path());
  EXPECT_EQ(load_stored(f.store, AgentId::codex).error(),
            make_app_error("BACKUP_INVALID", "配置文件类型或大小无效。", true));
}

TEST(SaveAndLoad, VaultProblemsFailWithoutTouchingTheFile) {
  StoreFixture f;
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, sample(1)));
  const std::string sealed = read_file(f.record_path());

  // A locked vault: nothing is saved, and a protected record cannot be opened now.
  f.vault->set_available(false);
  PrivateStore fresh{f.store.folder, RecordProtection::with_vault_key(f.vault, "test-store-key")};
  auto saved = save_stored(fresh, AgentId::codex, sample(2));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, "PROFILE_STORE");
  EXPECT_EQ(read_file(f.record_path()), sealed);
  auto loaded = load_stored(fresh, AgentId::codex);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), make_app_error("PROFILE_STORE", "无法解密已保存配置，请确认系统密钥环可用后重试。", true));

  // A vault that lost the key: the record is unreadable, not silently replaced.
  PrivateStore forgotten{f.store.folder,
                         RecordProtection::with_vault_key(std::make_shared<vault::MemoryVault>(), "test-store-key")};
  EXPECT_EQ(load_stored(forgotten, AgentId::codex).error().code, "BACKUP_INVALID");
  EXPECT_EQ(read_file(f.record_path()), sealed);
}

// A vault that answers "no such item" (locked or reset) while a sealed record exists never gets a
// new key: every record sealed with the old one would be lost for good.
TEST(SaveAndLoad, NoNewStoreKeyWhileASealedRecordExists) {
  StoreFixture f;
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, sample(1)));
  const std::string sealed = read_file(f.record_path());
  auto reset = std::make_shared<vault::MemoryVault>();
  PrivateStore after_reset{f.store.folder, RecordProtection::with_vault_key(reset, "test-store-key")};
  for (AgentId agent : {AgentId::codex, AgentId::opencode}) {
    auto saved = save_stored(after_reset, agent, sample(2));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, "VAULT_UNAVAILABLE");
    EXPECT_TRUE(saved.error().retryable);
  }
  EXPECT_EQ(read_file(f.record_path()), sealed);
  EXPECT_FALSE(std::filesystem::exists(f.record_path(AgentId::opencode)));
  auto none = reset->read("test-store-key");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // The old key back in the vault: the record opens and saves as before.
  ASSERT_TRUE(save_stored(f.store, AgentId::opencode, sample(3)));
  ASSERT_TRUE(load_stored(f.store, AgentId::opencode));

  // With plain (older) records only, the first key is made as usual.
  StoreFixture plain;
  ASSERT_TRUE(std::filesystem::create_directories(plain.store.folder));
  write_file(plain.record_path(AgentId::claude_code), "{}");
  EXPECT_TRUE(save_stored(plain.store, AgentId::codex, sample(4)));
}

TEST(LegacyBackups, AnUnmigratedBackupBlocksSavesUntilARecordExists) {
  StoreFixture f;
  std::filesystem::create_directories(f.store.folder);
  EXPECT_FALSE(*backup_state(f.store, AgentId::opencode));

  write_file(legacy_backup_path(f.store, AgentId::opencode), "legacy bytes");
  EXPECT_TRUE(*backup_state(f.store, AgentId::opencode));
  EXPECT_EQ(*load_stored(f.store, AgentId::opencode), std::nullopt);
  EXPECT_EQ(save_stored_unless_legacy(f.store, AgentId::opencode, sample(1)).error(),
            make_app_error("BACKUP_MIGRATION_REQUIRED", "请先迁移旧版备份，再保存或切换；当前配置可以直接查看。", true));
  EXPECT_FALSE(std::filesystem::exists(f.record_path(AgentId::opencode)));

  // The migration saves without the test; from then on the legacy file counts as migrated.
  ASSERT_TRUE(save_stored(f.store, AgentId::opencode, sample(1)));
  EXPECT_FALSE(*backup_state(f.store, AgentId::opencode));
  EXPECT_TRUE(save_stored_unless_legacy(f.store, AgentId::opencode, sample(2)));
  EXPECT_EQ(read_file(legacy_backup_path(f.store, AgentId::opencode)), "legacy bytes");
}

Stored record_of_text_size(std::size_t size) {
  Stored record;
  const std::size_t others = write_stored_text(record)->size() - 1;
  record.key.assign(size - others, 'k');
  return record;
}

TEST(SaveAndLoad, ARecordNeverGrowsPastWhatCanBeReadBack) {
  EXPECT_EQ(PrivateStore{}.size_limit, 67108864u);
  StoreFixture f;
  f.store.size_limit = 4096;
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, sample(1)));
  const std::string old = read_file(f.record_path());

  // The plain text must stay below the limit, and so must its protected form (header, nonce and
  // tag add 34 bytes): the largest text that fits, line feed excluded, is limit - 35.
  const std::size_t largest_plain = 4096 - 35;
  EXPECT_EQ(save_stored(f.store, AgentId::codex, record_of_text_size(4096)).error(), too_large);
  EXPECT_EQ(save_stored(f.store, AgentId::codex, record_of_text_size(largest_plain + 1)).error(), too_large);
  EXPECT_EQ(read_file(f.record_path()), old);

  const Stored largest = record_of_text_size(largest_plain);
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, largest));
  EXPECT_EQ(std::filesystem::file_size(f.record_path()), 4096u);
  auto loaded = load_stored(f.store, AgentId::codex);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(**loaded, largest);

  // A plain file past the limit is refused by its size before anything is read.
  write_file(f.record_path(), "{\"key\": \"" + std::string(4096, 'k') + "\"}");
  EXPECT_EQ(load_stored(f.store, AgentId::codex).error(),
            make_app_error("BACKUP_INVALID", "配置文件类型或大小无效。", true));
}

#ifndef _WIN32  // a forked writer; on Windows a killed write still leaves its named temporary (README)
TEST(SaveAndLoad, AWriterKilledBeforeItsRenameLeavesTheOldRecord) {
  StoreFixture f;
  const Stored old_record = sample(1);
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, old_record));

  const pid_t writer = ::fork();
  if (writer == 0) {
    // The new text is written and flushed, not yet renamed.
    ::setenv(std::string(platform::crash_point_variable).c_str(), "write_atomic.flushed", 1);
    (void)save_stored(f.store, AgentId::codex, sample(2));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // The temporary file had no name yet, so it went with the process.
  EXPECT_EQ(temporary_files_in(f.store.folder), 0);
  EXPECT_EQ(**load_stored(f.store, AgentId::codex), old_record);
  ASSERT_TRUE(save_stored(f.store, AgentId::codex, sample(3)));
  EXPECT_EQ((*load_stored(f.store, AgentId::codex))->generation, 3u);
}
#endif

TEST(CodexCatalog, CopyIsNamedByItsBytesWrittenOnceAndGuarded) {
  StoreFixture f;
  const std::string catalog = "{\"models\":[{\"slug\":\"gpt-6\"}]}";
  const auto path = codex_catalog_path(f.store, catalog);
  EXPECT_EQ(path, f.store.folder / "codex-models" / (sha256_hex(catalog) + ".json"));
  EXPECT_NE(codex_catalog_path(f.store, catalog + " "), path);

  ASSERT_TRUE(ensure_codex_catalog(f.store, catalog));
  EXPECT_EQ(read_file(path), catalog);
  const auto written = std::filesystem::last_write_time(path);
  const auto identity = [](const std::filesystem::path& p) { return files::native_file_system().status(p)->identity; };
  const auto first_identity = identity(path);
  ASSERT_TRUE(ensure_codex_catalog(f.store, catalog));
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  EXPECT_EQ(identity(path), first_identity);

  write_file(path, catalog + "\n");
  EXPECT_EQ(ensure_codex_catalog(f.store, catalog).error(), catalog_changed);

  write_file(f.temp / "same-bytes", catalog);
  std::filesystem::remove(path);
  if (!velquor::testing::make_symlink(f.temp / "same-bytes", path)) return;  // no symbolic links on this system
  EXPECT_EQ(ensure_codex_catalog(f.store, catalog).error(), catalog_changed);

  // A dangling link reads as missing and is replaced by the copy.
  std::filesystem::remove(path);
  ASSERT_TRUE(velquor::testing::make_symlink(f.temp / "nowhere", path));
  ASSERT_TRUE(ensure_codex_catalog(f.store, catalog));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(path), catalog);
}

}  // namespace
}  // namespace velquor::profile_store
