#pragma once
// AES-256-GCM with a 96-bit nonce and a 128-bit tag, as the store's protected records and the
// legacy backups use it. Plain text only ever lands in wiping buffers.

#include <optional>
#include <string>
#include <string_view>

#include "core/secret_buffer.hpp"

namespace velquor::profile_store {

inline constexpr std::size_t aes_key_size = 32;
inline constexpr std::size_t gcm_nonce_size = 12;
inline constexpr std::size_t gcm_tag_size = 16;

// The ciphertext followed by the tag, or none when the cipher cannot be used (wrong key or
// nonce size included).
std::optional<std::string> aes_gcm_seal(std::string_view key, std::string_view nonce, std::string_view associated,
                                        std::string_view plain);

// The plain text of `cipher_and_tag`, or none when the bytes do not authenticate under the key,
// nonce and associated data (or the sizes are wrong).
std::optional<SecretBuffer> aes_gcm_open(std::string_view key, std::string_view nonce, std::string_view associated,
                                         std::string_view cipher_and_tag);

}  // namespace velquor::profile_store
