#include "core/secret_buffer.hpp"

#include <openssl/crypto.h>

namespace velquor {

void cleanse_bytes(void* data, std::size_t size) {
  if (size != 0) OPENSSL_cleanse(data, size);
}

template class BasicSecretBuffer<std::allocator<char>>;

}  // namespace velquor
