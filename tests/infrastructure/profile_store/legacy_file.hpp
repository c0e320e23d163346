#pragma once
// Legacy backups as earlier versions wrote them, made at test time: "NR01", nonce, ciphertext and
// tag under a master key, bound to the label and a store name.

#include <string>
#include <string_view>

#include "infrastructure/profile_store/aes_gcm.hpp"
#include "infrastructure/profile_store/legacy_backup.hpp"

namespace velquor::profile_store::testing {

inline constexpr std::string_view legacy_master = "legacy-master-key-of-32-bytes-!!";
inline constexpr std::string_view legacy_nonce = "nonce-12byte";

inline std::string legacy_file(std::string_view plain, std::string_view store_name,
                               std::string_view key = legacy_master) {
  std::string associated(legacy_backup_label);
  associated.append(store_name);
  std::string file(legacy_backup_magic);
  file.append(legacy_nonce);
  file.append(aes_gcm_seal(key, legacy_nonce, associated, plain).value());
  return file;
}

}  // namespace velquor::profile_store::testing
