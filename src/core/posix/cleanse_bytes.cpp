/*
 * Wipes a buffer with OPENSSL_cleanse; an empty buffer is left untouched.
 */
#include <openssl/crypto.h>

#include "core/secret_buffer.hpp"

namespace velquor {

void cleanse_bytes(void* data, std::size_t size) {
  if (size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace velquor
