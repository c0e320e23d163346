#pragma once
// minisign public keys and signatures, verified with libsodium: the signature over the file
// (Ed25519 over the bytes, or over their BLAKE2b-512 digest in the pre-hashed form), the key id
// the signature names against the key's, and the global signature over the signature and the
// trusted comment, so an edited trusted comment is refused as surely as an edited file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "infrastructure/updates/update_error.hpp"

namespace velquor::updates {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm { ed25519, prehashed };

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A key as its bare Base64 line, as the whole key file, or as that file in Base64 (the form an
// update configuration carries).
UpdateResult<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// A signature file (.minisig), as text or in Base64.
UpdateResult<MinisignSignature> parse_minisign_signature(std::string_view text);

// Verifies bytes against the signature and the key.
UpdateResult<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                   std::string_view message);

}  // namespace velquor::updates
