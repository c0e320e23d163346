#pragma once
// The master key of the legacy backups, as earlier versions left it in the credential store:
// service "com.norrow.desktop.profiles", user "backup-master-v1" (on Windows a generic credential
// with the target "backup-master-v1.com.norrow.desktop.profiles"), the 32 key bytes raw. Only
// ever read.

#include <memory>
#include <string_view>

#include "infrastructure/profile_store/legacy_backup.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::profile_store {

inline constexpr std::string_view legacy_key_service = "com.norrow.desktop.profiles";
inline constexpr std::string_view legacy_key_user = "backup-master-v1";

// The 32 bytes under the legacy entry of `vault`. VAULT_UNAVAILABLE "无法访问旧版备份的系统凭据库。"
// when the store cannot be reached at all; BACKUP_KEY_UNAVAILABLE when there is no entry, it
// cannot be read, or its secret is not exactly 32 bytes (those bytes are wiped).
Result<SecretBuffer> legacy_master_key(vault::CredentialVault& vault);

// The key source of the product: the legacy entry of the system's credential store.
std::shared_ptr<LegacyKeySource> system_legacy_key_source();

// A key source over a given vault (tests hand in a memory vault).
std::shared_ptr<LegacyKeySource> vault_legacy_key_source(std::shared_ptr<vault::CredentialVault> vault);

}  // namespace velquor::profile_store
