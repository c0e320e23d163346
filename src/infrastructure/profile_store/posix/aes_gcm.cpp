/*
 * Seals and opens AES-256-GCM messages through OpenSSL's EVP cipher interface, with the tag placed
 * right after the ciphertext. Both directions check the key and nonce sizes, set the nonce length,
 * feed the associated data with a null output buffer, and then stream the payload in 64 KiB
 * slices. Opening checks the tag only after the last slice, so a failed check drops the plain text
 * gathered so far by returning nullopt. A scoped context owns the EVP state, so every early return
 * frees it.
 */
#include "infrastructure/profile_store/aes_gcm.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace velquor::profile_store {

namespace {

// Owns one EVP context until scope exit. ctx is null when allocation fails, and both callers test
// for that before using it.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Works in slices so that no plain byte lands outside a wiping buffer.
constexpr std::size_t slice = 64 * 1024;

// EVP_EncryptInit_ex and EVP_DecryptInit_ex take no lengths and read the key and nonce at fixed
// sizes, so a view of any other length is refused here first.
bool sizes_fit(std::string_view key, std::string_view nonce) {
  return key.size() == aes_key_size && nonce.size() == gcm_nonce_size;
}

}  // namespace

std::optional<std::string> aes_gcm_seal(std::string_view key, std::string_view nonce, std::string_view associated,
                                        std::string_view plain) {
  if (!sizes_fit(key, nonce)) return std::nullopt;
  // GCM is a stream mode, so the ciphertext is exactly as long as the plain text. For example, 100
  // plain bytes take 100 bytes plus gcm_tag_size for the tag.
  std::string out(plain.size() + gcm_tag_size, '\0');
  auto* cipher = reinterpret_cast<unsigned char*>(out.data());
  CipherContext c;
  int length = 0;
  // Associated data goes in through an update with a null output pointer, which makes it
  // authenticated but not encrypted. It must come before any payload.
  if (c.ctx == nullptr || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, gcm_nonce_size, nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  std::size_t written = 0;
  // Each slice writes at cipher + written. An empty plain text skips the loop and yields only the
  // tag.
  for (std::size_t at = 0; at < plain.size(); at += slice) {
    const std::string_view part = plain.substr(at, slice);
    if (EVP_EncryptUpdate(c.ctx, cipher + written, &length, bytes_of(part), static_cast<int>(part.size())) != 1) {
      return std::nullopt;
    }
    written += static_cast<std::size_t>(length);
  }
  if (EVP_EncryptFinal_ex(c.ctx, cipher + written, &length) != 1) return std::nullopt;
  written += static_cast<std::size_t>(length);
  // The tag can be fetched only after EncryptFinal, and it is stored directly after the
  // ciphertext.
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, gcm_tag_size, cipher + written) != 1) return std::nullopt;
  out.resize(written + gcm_tag_size);
  return out;
}

std::optional<SecretBuffer> aes_gcm_open(std::string_view key, std::string_view nonce, std::string_view associated,
                                         std::string_view cipher_and_tag) {
  // Input shorter than a tag is refused. Input of exactly the tag size opens to an empty plain
  // text.
  if (!sizes_fit(key, nonce) || cipher_and_tag.size() < gcm_tag_size) return std::nullopt;
  const std::string_view cipher = cipher_and_tag.substr(0, cipher_and_tag.size() - gcm_tag_size);
  // The tag is copied into a mutable array because the control call that sets it takes a non-const
  // pointer.
  std::array<unsigned char, gcm_tag_size> tag{};
  std::copy_n(bytes_of(cipher_and_tag.substr(cipher.size())), gcm_tag_size, tag.begin());

  CipherContext c;
  int length = 0;
  if (c.ctx == nullptr || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, gcm_nonce_size, nullptr) != 1 ||
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
      EVP_DecryptUpdate(c.ctx, nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  SecretBuffer plain;
  plain.reserve(cipher.size());
  struct Chunk {
    // OpenSSL wants an output buffer at least one block longer than the input, so the slice gets
    // 32 bytes of slack.
    std::array<unsigned char, slice + 32> bytes{};
    ~Chunk() { cleanse_bytes(bytes.data(), bytes.size()); }
  } chunk;
  for (std::size_t at = 0; at < cipher.size(); at += slice) {
    const std::string_view part = cipher.substr(at, slice);
    if (EVP_DecryptUpdate(c.ctx, chunk.bytes.data(), &length, bytes_of(part), static_cast<int>(part.size())) != 1) {
      return std::nullopt;
    }
    plain.append(std::string_view(reinterpret_cast<const char*>(chunk.bytes.data()), static_cast<std::size_t>(length)));
  }
  // The expected tag is set and checked only after every slice has been decrypted. On a mismatch,
  // the bytes already in plain are discarded along with it.
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, gcm_tag_size, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, chunk.bytes.data(), &length) != 1) {
    return std::nullopt;  // `plain` wipes what it holds on the way out
  }
  return plain;
}

}  // namespace velquor::profile_store
