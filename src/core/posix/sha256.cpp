/*
 * Wraps an OpenSSL digest context for SHA-256: the constructor creates and initializes it, update
 * feeds bytes over any number of calls, finish_hex ends the digest and returns it as hex, and the
 * destructor frees the context.
 */
#include <openssl/evp.h>

#include <new>

#include "core/sha256_hex.hpp"
#include "core/text/hex.hpp"

namespace velquor {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    // A context that cannot be created or initialized is reported as bad_alloc.
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
  return text::to_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace velquor
