#pragma once
// SHA-256 (FIPS 180-4) written as 64 lower-case hexadecimal digits, most significant nibble of each
// byte first: the content hash of read files, the name of catalog copies, the profile revision, the
// rollout headers a session journal stands for.

#include <string>
#include <string_view>

namespace velquor {

std::string sha256_hex(std::string_view bytes);

// Incremental form for digests fed in several pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest as 64 hexadecimal digits; the object is spent afterwards.
  std::string finish_hex();

 private:
  void* context_;  // EVP_MD_CTX; the CNG hash handle on Windows
};

}  // namespace velquor
