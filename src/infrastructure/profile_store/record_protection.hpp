#pragma once
// Protection of stored records at rest. A protected record file starts with a six-byte header
// (0x89 "VQR", a format version, the facility) that no JSON text can start with, so a reader
// tells it from the plain JSON that earlier versions wrote. Facilities:
//   1: AES-256-GCM under a random 32-byte key that the credential vault keeps (Linux); the file
//      holds the header, a 12-byte nonce, the ciphertext and the 16-byte tag, the header being
//      authenticated too.
//   2: the user's data-protection API (Windows); the file holds the header and the sealed blob.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/secret_buffer.hpp"
#include "platform/random.hpp"
#include "platform/vault/credential_vault.hpp"

namespace velquor::profile_store {

enum class Facility : std::uint8_t { vault_key = 1, data_protection = 2 };

inline constexpr std::string_view default_key_entry = "profile-store-key";

class RecordProtection {
 public:
  // Seals with AES-256-GCM; the key is made and stored in the vault at the first seal.
  static std::shared_ptr<RecordProtection> with_vault_key(std::shared_ptr<vault::CredentialVault> vault,
                                                          std::string key_entry = std::string(default_key_entry));
  // Seals with the user's data-protection API.
  static std::shared_ptr<RecordProtection> with_data_protection();
  // The facility of the running system: the data-protection API on Windows, the Secret Service
  // key elsewhere.
  static std::shared_ptr<RecordProtection> for_this_system();

  // Whether records sealed with a vault key exist (an error when that cannot be told).
  using SealedRecordsExist = std::function<Result<bool>()>;

  // The protected file bytes of a plain record text. Fails with PROFILE_STORE when the facility
  // cannot be used (vault locked or missing). A new vault key is made only while no record sealed
  // with one exists: a vault that answers "no such item" for a key that sealed records (a locked
  // or reset keyring) is VAULT_UNAVAILABLE, so those records are never orphaned by a new key.
  Result<std::string> protect(std::string_view plain, const SealedRecordsExist& sealed_records_exist = {}) const;

  // Whether the file bytes are a record sealed with a vault key.
  static bool is_sealed_with_vault_key(std::string_view file_bytes);

  // The plain record text of a record file's bytes: opened when protected, taken as it is when
  // it is plain JSON. Fails with PROFILE_STORE when the facility cannot be reached now, and with
  // BACKUP_INVALID when the bytes cannot be opened (damaged, or the key is gone).
  Result<SecretBuffer> open(std::string_view file_bytes) const;

  static bool is_protected(std::string_view file_bytes);

  // The largest number of bytes that protection adds to a text of `plain_size` bytes.
  std::size_t protected_size(std::size_t plain_size) const;

  // `random` gives the vault key and the nonces.
  RecordProtection(Facility facility, std::shared_ptr<vault::CredentialVault> vault, std::string key_entry,
                   const platform::RandomSource& random = platform::system_random());

 private:
  Result<const SecretBuffer*> key(bool create, const SealedRecordsExist& sealed_records_exist) const;

  Facility facility_;
  std::shared_ptr<vault::CredentialVault> vault_;
  std::string key_entry_;
  const platform::RandomSource& random_;
  mutable std::mutex key_mutex_;
  mutable std::optional<SecretBuffer> key_;  // read from the vault once
};

}  // namespace velquor::profile_store
