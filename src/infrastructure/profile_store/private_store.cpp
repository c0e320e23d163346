/*
 * Maps each agent to files under the store folder and reads and writes its protected record
 * through the store's file system and RecordProtection. Saving turns the record into text, checks
 * the size against the read limit before and after protection, and then writes atomically. Loading
 * reads with the same bound and opens the bytes, passing plain JSON through unchanged.
 * holds_sealed_record is handed to protect so that a new vault key can be refused while
 * vault-sealed files exist. The lock and the legacy check gate saving, and the catalog copy is
 * written once and afterwards only compared.
 */
#include "infrastructure/profile_store/private_store.hpp"

#include "core/record/enumeration.hpp"
#include "core/secret_buffer.hpp"
#include "core/sha256_hex.hpp"
#include "infrastructure/profile_store/stored_text.hpp"
#include "infrastructure/config_writer/write_atomic.hpp"

namespace velquor::profile_store {

namespace {

constexpr std::string_view lock_name = "profiles.lock";
constexpr std::string_view catalog_folder = "codex-models";

tl::unexpected<AppError> store_error(std::string_view message) { return fail("PROFILE_STORE", message, true); }

tl::unexpected<AppError> cannot_create_folder() { return store_error("无法创建应用配置目录。"); }

// Whether something is at the path, links followed. Only "not found" means no; a file that another
// program holds without sharing is there; any other failure to look is the caller's error.
Result<bool> exists(const PrivateStore& store, const std::filesystem::path& path, std::string_view failure_message) {
  auto info = store.fs->status(path);
  if (info) return true;
  if (info.error().kind == files::FsErrorKind::not_found) return false;
  if (info.error().kind == files::FsErrorKind::in_use) return true;
  return store_error(failure_message);
}

// Wipes a text on every path out of the function that made it.
struct WipedText {
  std::string text;
  ~WipedText() { cleanse(text); }
};

}  // namespace

std::string_view store_name(AgentId agent) { return record::enum_text(agent); }

Result<bool> holds_sealed_record(const PrivateStore& store) {
  for (AgentId agent : all_agents) {
    const std::filesystem::path path = current_backup_path(store, agent);
    // A missing file is skipped. A status failure other than not-found or in-use ends the scan
    // with an error.
    if (!TRY(exists(store, path, "无法读取已保存配置。"))) continue;
    auto bytes = read_bounded(path, store.size_limit, *store.fs);
    // A record that cannot be looked at may be a sealed one.
    if (!bytes || RecordProtection::is_sealed_with_vault_key(bytes->view())) return true;
  }
  // Reached only when every agent's file is missing, or is readable and not vault-sealed, for
  // example only plain JSON or data-protection files.
  return false;
}

std::filesystem::path current_backup_path(const PrivateStore& store, AgentId agent) {
  return store.folder / (std::string(store_name(agent)) + ".json");
}

std::filesystem::path legacy_backup_path(const PrivateStore& store, AgentId agent) {
  return store.folder / (std::string(store_name(agent)) + ".enc");
}

std::filesystem::path codex_catalog_path(const PrivateStore& store, std::string_view catalog) {
  // The file is named by the SHA-256 hex of the catalog text, so identical catalogs share one file
  // and a changed catalog gets a new name.
  return store.folder / catalog_folder / (sha256_hex(catalog) + ".json");
}

Result<StoreLock> acquire_store_lock(const PrivateStore& store) {
  // The folder must exist before the lock file inside it can be opened.
  if (!files::create_directories(*store.fs, store.folder, files::Visibility::owner_only)) return cannot_create_folder();
  auto lock = store.fs->lock_exclusive(store.folder / lock_name);
  if (lock) return std::move(*lock);
  // An open failure means the lock file itself could not be made. Any other failure is taken as
  // the lock being held and is answered as busy.
  if (lock.error().operation == files::FileOperation::open) return store_error("无法锁定应用配置。");
  return fail("PROFILE_BUSY", "另一个窗口正在修改配置，请稍后重试。", true);
}

Status save_stored(const PrivateStore& store, AgentId agent, const Stored& record) {
  WipedText plain{TRY(write_stored_text(record))};
  // The limit is the read limit: a record that could not be loaded again is never written.
  const std::size_t without_line_feed = plain.text.size() - 1;
  const auto too_large = [] { return store_error("配置备份过大，原件已保留。"); };
  if (without_line_feed >= store.size_limit) return too_large();
  // The facility's worst-case growth is checked before sealing, so an oversize record is refused
  // without touching the vault or making a key.
  if (store.protection->protected_size(plain.text.size()) > store.size_limit) return too_large();
  // holds_sealed_record is passed, not called. protect runs it only when it must decide whether a
  // new vault key may be made.
  const std::string sealed = TRY(store.protection->protect(plain.text, [&] { return holds_sealed_record(store); }));
  // The size is checked again on the actual sealed bytes, because the data-protection growth is
  // only an allowance.
  if (sealed.size() > store.size_limit) return too_large();
  // Only a fully sealed text reaches disk, and it replaces the previous file atomically.
  return config_writer::write_atomic(current_backup_path(store, agent), sealed, *store.fs);
}

Result<std::optional<Stored>> load_stored(const PrivateStore& store, AgentId agent) {
  const std::filesystem::path path = current_backup_path(store, agent);
  // An agent with no record file yields an empty optional, not an error.
  if (!TRY(exists(store, path, "无法读取已保存配置。"))) return std::optional<Stored>();
  const SecretBuffer bytes = TRY(read_bounded(path, store.size_limit, *store.fs));
  const SecretBuffer plain = TRY(store.protection->open(bytes.view()));
  auto record = read_stored_text(plain.view());
  if (!record) return fail("BACKUP_INVALID", "本地配置 JSON 格式无效，请检查文件；未覆盖备份。", true);
  return std::optional<Stored>(std::move(*record));
}

Result<bool> backup_state(const PrivateStore& store, AgentId agent) {
  // When a current record file exists, the answer is false and the legacy path is not looked at.
  if (TRY(exists(store, current_backup_path(store, agent), "无法读取配置目录。"))) return false;
  return exists(store, legacy_backup_path(store, agent), "无法读取旧版备份目录。");
}

Status save_stored_unless_legacy(const PrivateStore& store, AgentId agent, const Stored& record) {
  if (TRY(backup_state(store, agent))) {
    return fail("BACKUP_MIGRATION_REQUIRED", "请先迁移旧版备份，再保存或切换；当前配置可以直接查看。", true);
  }
  return save_stored(store, agent, record);
}

Status ensure_codex_catalog(const PrivateStore& store, std::string_view catalog) {
  const std::filesystem::path path = codex_catalog_path(store, catalog);
  // Any status failure, not only not-found, leads to writing the copy.
  if (!store.fs->status(path)) {
    if (!files::create_directories(*store.fs, path.parent_path(), files::Visibility::owner_only)) {
      return cannot_create_folder();
    }
    return config_writer::write_atomic(path, catalog, *store.fs);
  }
  const auto changed = [] {
    return fail("CODEX_CATALOG_CHANGED", "Velquor 的模型定义文件已被修改，请先检查该文件。", true);
  };
  // The copy is named by its content, so anything else in its place was put there by someone else.
  if (auto own = store.fs->status(path, files::Links::no_follow); own && own->type == files::FileType::symlink) {
    return changed();
  }
  const SecretBuffer copy = TRY(read_bounded(path, store.size_limit, *store.fs));
  // The bytes are compared exactly. A file with the right name but other bytes is reported, never
  // rewritten.
  if (copy.view() != catalog) return changed();
  return {};
}

}  // namespace velquor::profile_store
