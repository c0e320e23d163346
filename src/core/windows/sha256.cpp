/*
 * Computes SHA-256 as hex through CNG. One process-wide provider is opened lazily, each Sha256
 * owns a hash handle created from it, update may be called repeatedly before finish_hex, and the
 * destructor releases the handle.
 */
#include <windows.h>
#include <bcrypt.h>

#include <new>

#include "core/sha256_hex.hpp"
#include "core/text/hex.hpp"

namespace velquor {
namespace {

// The SHA-256 provider of CNG, opened once for the process.
BCRYPT_ALG_HANDLE sha256_provider() {
  // A static local, so the open runs once even with concurrent first callers. A failed open stays
  // cached as null, and every later constructor then throws.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
    return opened;
  }();
  return provider;
}

}  // namespace

Sha256::Sha256() : context_(nullptr) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  const BCRYPT_ALG_HANDLE provider = sha256_provider();
  // Both a missing provider and a failed hash creation surface as std::bad_alloc, so callers see
  // one exception type.
  if (provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::bad_alloc();
  }
  context_ = hash;
}

Sha256::~Sha256() { BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(context_)); }

void Sha256::update(std::string_view bytes) {
  // BCryptHashData takes a 32-bit length: larger inputs go in pieces.
  constexpr std::size_t piece = 1u << 30;
  // Pieces of 2^30 bytes keep each length within ULONG; an empty input makes no call at all.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(context_),
                   reinterpret_cast<PUCHAR>(const_cast<char*>(part.data())), static_cast<ULONG>(part.size()), 0);
  }
}

std::string Sha256::finish_hex() {
  unsigned char digest[32];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(context_), digest, sizeof digest, 0))) {
    throw std::bad_alloc();
  }
  return text::to_hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace velquor
