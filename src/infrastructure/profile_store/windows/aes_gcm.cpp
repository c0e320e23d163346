// AES-256-GCM through CNG. Each message is sealed or opened in one call (the records are small),
// so the tag is checked by the same call that decrypts.

#include "infrastructure/profile_store/aes_gcm.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace velquor::profile_store {

namespace {

// The AES provider in GCM mode, opened once for the process.
BCRYPT_ALG_HANDLE gcm_provider() {
  // Built once on first use and kept for the process; a failed open or mode setting is kept too,
  // so every later call gets the null handle and each seal or open then fails at key creation.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_AES_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
    auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM));
    // The size passed is that of the wide literal, terminating null included.
    if (!BCRYPT_SUCCESS(BCryptSetProperty(opened, BCRYPT_CHAINING_MODE, mode, sizeof(BCRYPT_CHAIN_MODE_GCM), 0))) {
      BCryptCloseAlgorithmProvider(opened, 0);
      return BCRYPT_ALG_HANDLE{};
    }
    return opened;
  }();
  return provider;
}

// Owns one CNG key made from raw key bytes; handle stays null when the provider is missing or the
// key cannot be made, and callers check that before use.
struct Key {
  BCRYPT_KEY_HANDLE handle = nullptr;
  explicit Key(std::string_view bytes) {
    const BCRYPT_ALG_HANDLE provider = gcm_provider();
    if (provider == nullptr ||
        !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(provider, &handle, nullptr, 0, bytes_of(bytes),
                                                   static_cast<ULONG>(bytes.size()), 0))) {
      handle = nullptr;
    }
  }
  // Not copyable, so the key handle is destroyed exactly once, by the destructor.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle != nullptr) BCryptDestroyKey(handle);
  }
  // CNG takes non-const byte pointers for input it only reads, hence the const_cast.
  static PUCHAR bytes_of(std::string_view text) { return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())); }
};

// The nonce and associated data are only pointed to, so their views must outlive the CNG call;
// empty associated data is passed as a null pointer with length zero.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO mode_info(std::string_view nonce, std::string_view associated, PUCHAR tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  // Sets the structure's size and version fields and clears the rest before the fields below are
  // filled.
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = Key::bytes_of(nonce);
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbAuthData = associated.empty() ? nullptr : Key::bytes_of(associated);
  info.cbAuthData = static_cast<ULONG>(associated.size());
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(gcm_tag_size);
  return info;
}

bool sizes_fit(std::string_view key, std::string_view nonce, std::size_t length) {
  // Besides the exact key and nonce sizes, the length cap keeps every static_cast<ULONG> of a
  // message length below from truncating.
  return key.size() == aes_key_size && nonce.size() == gcm_nonce_size && length <= 0x7fffffff;
}

}  // namespace

std::optional<std::string> aes_gcm_seal(std::string_view key, std::string_view nonce, std::string_view associated,
                                        std::string_view plain) {
  if (!sizes_fit(key, nonce, plain.size())) return std::nullopt;
  const Key cipher_key(key);
  if (cipher_key.handle == nullptr) return std::nullopt;
  // The output is cipher text followed by the tag: for a 10-byte plain text the tag is written
  // from offset 10, so out holds 10 + gcm_tag_size bytes.
  std::string out(plain.size() + gcm_tag_size, '\0');
  auto* bytes = reinterpret_cast<PUCHAR>(out.data());
  auto info = mode_info(nonce, associated, bytes + plain.size());
  ULONG written = 0;
  // Anything but a full-length write is treated as failure, and std::nullopt is returned.
  if (!BCRYPT_SUCCESS(BCryptEncrypt(cipher_key.handle, Key::bytes_of(plain), static_cast<ULONG>(plain.size()), &info,
                                    nullptr, 0, bytes, static_cast<ULONG>(plain.size()), &written, 0)) ||
      written != plain.size()) {
    return std::nullopt;
  }
  return out;
}

std::optional<SecretBuffer> aes_gcm_open(std::string_view key, std::string_view nonce, std::string_view associated,
                                         std::string_view cipher_and_tag) {
  // The tag-size check comes first so the subtraction below cannot wrap; the length cap on the
  // whole input also covers the shorter cipher part.
  if (cipher_and_tag.size() < gcm_tag_size || !sizes_fit(key, nonce, cipher_and_tag.size())) return std::nullopt;
  const std::string_view cipher = cipher_and_tag.substr(0, cipher_and_tag.size() - gcm_tag_size);
  // A separate copy gives pbTag writable storage without pointing into the caller's view.
  std::string tag(cipher_and_tag.substr(cipher.size()));
  const Key cipher_key(key);
  if (cipher_key.handle == nullptr) return std::nullopt;
  // The plain text lands in a buffer wiped on the way out, whatever the outcome.
  struct Plain {
    std::vector<unsigned char> bytes;
    ~Plain() { cleanse_bytes(bytes.data(), bytes.size()); }
  } plain;
  // The extra byte keeps the buffer non-empty when the cipher text is empty, so data() points to
  // storage.
  plain.bytes.resize(cipher.size() + 1);
  auto info = mode_info(nonce, associated, reinterpret_cast<PUCHAR>(tag.data()));
  ULONG written = 0;
  // The tag is checked by this same call, so no plain text is returned unless authentication
  // passed.
  if (!BCRYPT_SUCCESS(BCryptDecrypt(cipher_key.handle, Key::bytes_of(cipher), static_cast<ULONG>(cipher.size()), &info,
                                    nullptr, 0, plain.bytes.data(), static_cast<ULONG>(cipher.size()), &written, 0)) ||
      written != cipher.size()) {
    return std::nullopt;
  }
  SecretBuffer opened;
  // Only the written bytes are copied out; the local buffer is then wiped by Plain's destructor.
  opened.append(std::string_view(reinterpret_cast<const char*>(plain.bytes.data()), written));
  return opened;
}

}  // namespace velquor::profile_store
