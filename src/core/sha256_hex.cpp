/*
 * Hashes a whole text in one call by feeding it to a single Sha256 and taking its hexadecimal
 * digest.
 */
#include "core/sha256_hex.hpp"

namespace velquor {

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish_hex();
}

}  // namespace velquor
