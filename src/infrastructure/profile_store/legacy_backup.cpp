/*
 * Migrates an agent's legacy encrypted record file into the current record file.
 * migrate_legacy_store returns early when a record already exists or no legacy file is found.
 * Otherwise it reads the file, checks its size and magic, fetches the master key, authenticates
 * and decrypts the file with AES-GCM, and saves the decoded record.
 */
#include "infrastructure/profile_store/legacy_backup.hpp"

#include "infrastructure/profile_store/aes_gcm.hpp"
#include "infrastructure/profile_store/read_bounded.hpp"
#include "infrastructure/profile_store/stored_text.hpp"

namespace velquor::profile_store {

namespace {

// The nonce starts right after the magic and the ciphertext right after the nonce; the tag is the
// last 16 bytes of the ciphertext slice.
constexpr std::size_t nonce_at = legacy_backup_magic.size();
constexpr std::size_t cipher_at = nonce_at + gcm_nonce_size;
// The magic, the nonce, one byte of ciphertext and the tag.
constexpr std::size_t shortest_file = cipher_at + 1 + gcm_tag_size;
static_assert(shortest_file == 33);

tl::unexpected<AppError> invalid(std::string_view message) { return fail("BACKUP_INVALID", message, true); }

}  // namespace

AppError legacy_data_invalid() { return make_app_error("BACKUP_INVALID", "旧版备份数据无效，原件已保留。", true); }

Status migrate_legacy_store(const PrivateStore& store, AgentId agent, LegacyKeySource& keys) {
  // An existing record file means there is nothing to migrate, and the legacy file is left unread.
  if (TRY(load_stored(store, agent))) return {};
  if (!TRY(backup_state(store, agent))) return {};

  const SecretBuffer file = TRY(read_bounded(legacy_backup_path(store, agent), store.size_limit, *store.fs));
  const std::string_view bytes = file.view();
  // These checks run before the key source is asked, so a malformed file never leads to a key
  // lookup.
  if (bytes.size() < shortest_file || !bytes.starts_with(legacy_backup_magic)) {
    return invalid("旧版备份格式无效，原件已保留。");
  }
  const SecretBuffer key = TRY(keys.master_key());
  if (key.size() != aes_key_size) return invalid("旧版备份主密钥无效。");

  std::string associated(legacy_backup_label);
  // The agent's store name is bound into the associated data, so a file copied to another agent's
  // name fails authentication.
  associated.append(store_name(agent));
  const auto plain = aes_gcm_open(key.view(), bytes.substr(nonce_at, gcm_nonce_size), associated,
                                  bytes.substr(cipher_at));
  if (!plain) return invalid("旧版备份校验失败，原件已保留。");

  auto record = read_stored_text(plain->view());
  if (!record) return tl::unexpected(legacy_data_invalid());
  // No backup_state test here: the legacy file is what this save replaces.
  Status saved = save_stored(store, agent, *record);
  // The record's key is wiped after the save, whether or not the save succeeded.
  cleanse(record->key);
  return saved;
}

}  // namespace velquor::profile_store
