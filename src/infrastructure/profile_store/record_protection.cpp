/*
 * Seals record texts at rest with one of two facilities and opens them again using the six-byte
 * header each carries. Vault-key records are AES-256-GCM sealed under a key that is read from the
 * credential vault, or created there on first need, and then cached behind a mutex.
 * Data-protection records hand the text to the platform API. open passes through bytes without the
 * magic and dispatches on the file's facility byte, not on the instance's own facility. Creating a
 * key consults a callback, so a fresh key is made only while no vault-sealed records are reported.
 */
#include "infrastructure/profile_store/record_protection.hpp"

#include <array>

#include "infrastructure/profile_store/aes_gcm.hpp"
#include "platform/random.hpp"
#include "platform/vault/data_protection.hpp"

namespace velquor::profile_store {

namespace {

constexpr std::string_view magic = "\x89VQR";
constexpr char format_version = 1;
// The header is the magic, one version byte and one facility byte.
constexpr std::size_t header_size = 6;
constexpr std::size_t key_size = aes_key_size;
constexpr std::size_t nonce_size = gcm_nonce_size;
constexpr std::size_t tag_size = gcm_tag_size;
// DPAPI adds a few hundred bytes of its own; the allowance is generous.
constexpr std::size_t data_protection_overhead = 4096;

// Internal: no new key while sealed records exist; protect answers VAULT_UNAVAILABLE for it.
constexpr std::string_view key_refused = "STORE_KEY_REFUSED";

tl::unexpected<AppError> cannot_protect() {
  return fail("PROFILE_STORE", "无法加密配置数据，请确认系统密钥环可用后重试。", true);
}
// Used when the vault cannot be asked right now (PROFILE_STORE), as opposed to cannot_open, which
// is for bytes that will not open (BACKUP_INVALID).
tl::unexpected<AppError> cannot_reach() {
  return fail("PROFILE_STORE", "无法解密已保存配置，请确认系统密钥环可用后重试。", true);
}
tl::unexpected<AppError> cannot_open() {
  return fail("BACKUP_INVALID", "已保存配置无法解密（文件已损坏或密钥已丢失）；未覆盖备份。", true);
}

// The header is the magic, then format_version, then the facility value as a single byte
// (vault_key 1, data_protection 2).
std::string header(Facility facility) {
  std::string out(magic);
  out.push_back(format_version);
  out.push_back(static_cast<char>(facility));
  return out;
}

// The output is laid out as header, nonce, then ciphertext with tag. A fresh random nonce is drawn
// for each seal, because GCM must never reuse a nonce under one key.
Result<std::string> seal_aes(const platform::RandomSource& random, const SecretBuffer& key, std::string_view plain) {
  std::array<unsigned char, nonce_size> nonce{};
  if (!random.fill(nonce.data(), nonce.size())) return cannot_protect();
  const std::string_view nonce_view(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  // The header is authenticated too: a record cannot be passed off under another facility.
  std::string out = header(Facility::vault_key);
  auto sealed = aes_gcm_seal(key.view(), nonce_view, out, plain);
  if (!sealed) return cannot_protect();
  out.append(nonce_view);
  out.append(*sealed);
  return out;
}

Result<SecretBuffer> open_aes(const SecretBuffer& key, std::string_view file) {
  // With a 12-byte nonce and a 16-byte tag, the smallest sealed file is 6 + 12 + 16 = 34 bytes.
  if (file.size() < header_size + nonce_size + tag_size) return cannot_open();
  // The header is the associated data, as in seal_aes, so an altered version or facility byte
  // fails the tag check.
  auto plain = aes_gcm_open(key.view(), file.substr(header_size, nonce_size), file.substr(0, header_size),
                            file.substr(header_size + nonce_size));
  if (!plain) return cannot_open();
  return std::move(*plain);
}

}  // namespace

RecordProtection::RecordProtection(Facility facility, std::shared_ptr<vault::CredentialVault> vault,
                                   std::string key_entry, const platform::RandomSource& random)
    : facility_(facility), vault_(std::move(vault)), key_entry_(std::move(key_entry)), random_(random) {}

std::shared_ptr<RecordProtection> RecordProtection::with_vault_key(std::shared_ptr<vault::CredentialVault> vault,
                                                                   std::string key_entry) {
  return std::make_shared<RecordProtection>(Facility::vault_key, std::move(vault), std::move(key_entry));
}

std::shared_ptr<RecordProtection> RecordProtection::with_data_protection() {
  return std::make_shared<RecordProtection>(Facility::data_protection, nullptr, std::string());
}

// Data protection is preferred wherever the platform offers it. Otherwise the system vault is used
// under the default key entry.
std::shared_ptr<RecordProtection> RecordProtection::for_this_system() {
  if (vault::data_protection_available()) return with_data_protection();
  return with_vault_key(vault::open_system_vault());
}

bool RecordProtection::is_protected(std::string_view file_bytes) { return file_bytes.starts_with(magic); }

std::size_t RecordProtection::protected_size(std::size_t plain_size) const {
  // Vault-key growth is exact: a 1000-byte text becomes 1000 + 6 + 12 + 16 = 1034 bytes.
  // Data-protection growth is bounded by the fixed allowance.
  if (facility_ == Facility::vault_key) return plain_size + header_size + nonce_size + tag_size;
  return plain_size + header_size + data_protection_overhead;
}

// Returns the cached key, or else the vault's key, or else, when create is true, a newly made one.
// It returns null with no error when the vault has no key and create is false.
Result<const SecretBuffer*> RecordProtection::key(bool create, const SealedRecordsExist& sealed_records_exist) const {
  // Holding the lock makes read-or-create a single step for this instance, so two callers cannot
  // each make a key.
  std::lock_guard lock(key_mutex_);
  if (key_) return &*key_;
  if (!vault_) return tl::unexpected(vault::vault_unavailable());
  auto stored = vault_->read(key_entry_);
  if (!stored) return tl::unexpected(stored.error());
  if (*stored) {
    // A stored entry of the wrong length is reported as the vault being unavailable, not used.
    if ((*stored)->size() != key_size) return tl::unexpected(vault::vault_unavailable());
    key_ = std::move(**stored);
    return &*key_;
  }
  if (!create) return static_cast<const SecretBuffer*>(nullptr);
  if (sealed_records_exist) {
    auto sealed = sealed_records_exist();
    // An error from the callback counts as sealed records existing, so any doubt refuses the new
    // key.
    if (!sealed || *sealed) return fail(key_refused, "", true);
  }
  struct FreshKey {
    std::array<unsigned char, key_size> bytes{};
    ~FreshKey() { cleanse_bytes(bytes.data(), bytes.size()); }
  } fresh;
  // The key is written to the vault before it is cached. A failed write therefore leaves no key in
  // memory that the vault lacks.
  if (!random_.fill(fresh.bytes.data(), key_size)) return tl::unexpected(vault::vault_unavailable());
  const std::string_view fresh_view(reinterpret_cast<const char*>(fresh.bytes.data()), key_size);
  if (auto stored_key = vault_->write(key_entry_, "Velquor profile store key", fresh_view); !stored_key) {
    return tl::unexpected(stored_key.error());
  }
  key_ = SecretBuffer(fresh_view);
  return &*key_;
}

bool RecordProtection::is_sealed_with_vault_key(std::string_view file_bytes) {
  // The size check keeps the read of byte 5, the facility byte, in range.
  return is_protected(file_bytes) && file_bytes.size() >= header_size &&
         file_bytes[5] == static_cast<char>(Facility::vault_key);
}

Result<std::string> RecordProtection::protect(std::string_view plain, const SealedRecordsExist& sealed_records_exist) const {
  if (facility_ == Facility::data_protection) {
    // The data-protection branch needs no key, so the callback is never consulted here.
    auto sealed = vault::protect_for_user(plain);
    if (!sealed) return cannot_protect();
    return header(Facility::data_protection) + *sealed;
  }
  auto secret = key(true, sealed_records_exist);
  if (!secret) {
    // key_refused is internal and surfaces as VAULT_UNAVAILABLE. Any other key failure becomes
    // PROFILE_STORE.
    if (secret.error().code == key_refused) return tl::unexpected(vault::vault_unavailable());
    return cannot_protect();
  }
  return seal_aes(random_, **secret, plain);
}

Result<SecretBuffer> RecordProtection::open(std::string_view file_bytes) const {
  // Bytes without the magic are taken as plain JSON and returned unchanged.
  if (!is_protected(file_bytes)) return SecretBuffer(file_bytes);
  // Byte 4 is the format version, and only format_version opens.
  if (file_bytes.size() < header_size || file_bytes[4] != format_version) return cannot_open();
  switch (static_cast<Facility>(file_bytes[5])) {
    case Facility::vault_key: {
      // Opening never creates a key: create is false and no callback is given.
      auto secret = key(false, {});
      if (!secret) return cannot_reach();
      // A reachable vault with no key entry means the record cannot be opened, which is reported
      // as BACKUP_INVALID.
      if (*secret == nullptr) return cannot_open();
      return open_aes(**secret, file_bytes);
    }
    case Facility::data_protection: {
      if (!vault::data_protection_available()) return cannot_open();
      auto plain = vault::unprotect_for_user(file_bytes.substr(header_size));
      if (!plain) return cannot_open();
      return plain;
    }
  }
  // Any other facility byte falls through the switch to here.
  return cannot_open();
}

}  // namespace velquor::profile_store
