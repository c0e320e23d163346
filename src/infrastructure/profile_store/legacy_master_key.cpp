/*
 * Reads the legacy backups' master key from a credential vault and offers that lookup as a
 * LegacyKeySource. VaultKeySource holds a shared vault and calls legacy_master_key on every
 * master_key request. system_legacy_key_source builds such a source over the system vault opened
 * for legacy_key_service.
 */
#include "infrastructure/profile_store/legacy_master_key.hpp"

#include "infrastructure/profile_store/aes_gcm.hpp"

namespace velquor::profile_store {

namespace {

class VaultKeySource : public LegacyKeySource {
 public:
  // The vault is dereferenced on every master_key call, so it must not be null.
  explicit VaultKeySource(std::shared_ptr<vault::CredentialVault> vault) : vault_(std::move(vault)) {}
  Result<SecretBuffer> master_key() override { return legacy_master_key(*vault_); }

 private:
  std::shared_ptr<vault::CredentialVault> vault_;
};

}  // namespace

Result<SecretBuffer> legacy_master_key(vault::CredentialVault& vault) {
  if (!vault.is_available()) return fail("VAULT_UNAVAILABLE", "无法访问旧版备份的系统凭据库。", true);
  const auto unavailable = [] {
    return fail("BACKUP_KEY_UNAVAILABLE", "旧备份尚未迁移。请在系统窗口中授权读取一次；原文件和备份均已保留。", true);
  };
  auto entry = vault.read(legacy_key_user);
  // A failed read and an absent entry both give BACKUP_KEY_UNAVAILABLE; VAULT_UNAVAILABLE comes
  // only from the availability test.
  if (!entry || !*entry) return unavailable();
  // A secret of another length is dropped here, and SecretBuffer wipes it on the way out.
  if ((*entry)->size() != aes_key_size) return unavailable();
  return std::move(**entry);
}

std::shared_ptr<LegacyKeySource> system_legacy_key_source() {
  return vault_legacy_key_source(vault::open_raw_service_vault(std::string(legacy_key_service)));
}

std::shared_ptr<LegacyKeySource> vault_legacy_key_source(std::shared_ptr<vault::CredentialVault> vault) {
  return std::make_shared<VaultKeySource>(std::move(vault));
}

}  // namespace velquor::profile_store
